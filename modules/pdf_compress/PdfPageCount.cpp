#include "PdfPageCount.h"

#include <climits>
#include <vector>

#include "CGhostScriptOperation.h"
#include "GsArgText.h"
#include "GsSourceLink.h"
#include "PdfSignature.h"
#include "TextConvert.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

int PageCountFromOutput(const std::string& text) {
    const size_t last = text.rfind('\n');
    if (last == std::string::npos) return 0;
    // Ghostscript's banner usually stands before the number, but the count line may be first.
    const size_t before = last == 0 ? std::string::npos : text.rfind('\n', last - 1);
    size_t pos = before == std::string::npos ? 0 : before + 1;
    while (pos < last && IsBlank(text[pos])) ++pos;
    long long count = 0;
    for (; pos < last && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        count = count * 10 + (text[pos] - '0');
        if (count > INT_MAX) return 0;
    }
    return static_cast<int>(count);
}

int GetPdfPageCount(const std::wstring& path) {
    // Nothing else reaches Ghostscript: it would run a PostScript program, or block on a FIFO.
    if (!HasPdfSignature(path)) return 0;
    const GsSourceLink source(ToUtf8(path));
    const std::string file = GsFileOperand(source.Path());
    const std::string program = "(" + EscapePsString(file) + ") (r) file runpdfbegin pdfpagecount = ";
    // SAFER stays on; the one file to count is let in by name.
    const std::string permit = "--permit-file-read=" + PermitReadPattern(file);
    // "-dQUIET" sits in the program-name slot, where Ghostscript does not read it as a switch;
    // "-dNODISPLAY" keeps the default device (X11, needing a display) from being opened.
    const std::vector<const char*> argv{"-dQUIET", "-dNODISPLAY", permit.c_str(), "-c", program.c_str()};
    CGhostScriptOperation operation;
    if (operation.Run(argv) != 0) return 0;
    return PageCountFromOutput(operation.stdoutText);
}
