/*
 * Cuts the /proc/self/exe target after its last slash; a target filling all 4096 bytes may be
 * truncated, so it counts as failure.
 */
#include "ExecutableFolder.h"

#include <unistd.h>

namespace win32 {

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer.substr(0, buffer.rfind('/') + 1);
}

}  // namespace win32
