#include "PdfSignature.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "SourceFile.h"
#include "TextConvert.h"
#include "ScopedFd.h"

namespace {

// How much Ghostscript peeks at, past the leading blanks, for "%PDF-".
constexpr size_t kGsPeekLength = 1023;

// The first kPdfSignatureWindow bytes of a regular file (fewer when it is shorter); empty when
// it cannot be opened.
std::string ReadHead(const std::wstring& path) {
    if (path.empty()) return {};
    const win32::ScopedFd fd(win32::OpenSourceFile(ToUtf8(path)));
    if (!fd.valid()) return {};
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
    return head;
}

// Ghostscript's `run` choice between its PDF and PostScript interpreters, for the file's head.
bool GhostscriptReadsAsPdf(std::string_view head) {
    size_t start = 0;
    while (start < head.size() && static_cast<unsigned char>(head[start]) <= ' ') ++start;
    const std::string_view rest = head.substr(start, kGsPeekLength);
    if (rest.substr(0, 2) == "%!" || rest.substr(0, 2) == "%%") return false;
    const size_t signature = rest.find("%PDF-");
    if (signature == std::string_view::npos) return false;
    return rest.substr(0, signature).find("%!PS") == std::string_view::npos;
}

}  // namespace

bool HasPdfSignature(const std::wstring& path) { return ReadHead(path).find("%PDF-") != std::string::npos; }

// What Ghostscript peeks at lies within the head read, so its "%PDF-" is the signature too.
bool HasGhostscriptPdfHead(const std::wstring& path) { return GhostscriptReadsAsPdf(ReadHead(path)); }
