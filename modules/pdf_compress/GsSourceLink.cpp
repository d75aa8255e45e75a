/*
 * Chooses the path at construction and falls back to the source's own path when any step towards a
 * link fails.
 */
#include "GsSourceLink.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "ProcessScratch.h"

GsSourceLink::GsSourceLink(const std::string& source) : m_path(source) {
    if (!NeedsLink(source)) return;
    const std::string scratch = win32::ProcessScratchDir();
    if (scratch.empty()) return;
    std::error_code ec;
    // A relative link target would be resolved from the link's folder, not from the working
    // directory.
    const std::string target = std::filesystem::absolute(source, ec).string();
    if (ec) return;
    std::string folder = scratch + "/src-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return;
    // Recorded before the link is made, so the destructor removes the folder even if symlink
    // fails.
    m_folder = folder;
    const std::string link = folder + "/source.pdf";
    if (::symlink(target.c_str(), link.c_str()) == 0) m_path = link;
}

GsSourceLink::~GsSourceLink() {
    if (!m_folder.empty()) win32::RemoveTree(m_folder);
}

bool GsSourceLink::NeedsLink(const std::string& path) {
    // Tests each name between slashes: "/a/|b/c.pdf" matches at "|b".
    for (size_t start = 0; start <= path.size();) {
        const size_t end = path.find('/', start);
        const std::string_view name =
            std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.rfind("%pipe", 0) == 0 || name.rfind('|', 0) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}
