#include "PdfSignature.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SourceFile.h"
#include "TextConvert.h"
#include "ScopedFd.h"

bool HasPdfSignature(const std::wstring& path) {
    if (path.empty()) return false;
    const win32::ScopedFd fd(win32::OpenSourceFile(ToUtf8(path)));
    if (!fd.valid()) return false;
    std::string head(kPdfSignatureWindow, '\0');
    size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    head.resize(filled);
    return head.find("%PDF-") != std::string::npos;
}
