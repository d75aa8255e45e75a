#include "CPDFCompress.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "DescriptorPath.h"
#include "FileApi.h"
#include "FileOps.h"
#include "GsArgText.h"
#include "GsSourceLink.h"
#include "PathParts.h"
#include "PdfSignature.h"
#include "SourceFile.h"
#include "TextConvert.h"

namespace {

// Ghostscript's words, lower-cased: a page whose content was lost, and the head of the list of
// the errors it met in the file (on standard error, once, when the file closes).
constexpr char kPageErrorText[] = "page drawing error";
constexpr char kErrorListHead[] = "the following errors were encountered";
// Ghostscript's name for a failed read or write; on a full disk it says "ioerror (-12) on
// closing pdfwrite device" and still returns 0.
constexpr char kIoErrorText[] = "ioerror";
// Listed errors of the file's structure that Ghostscript mends by finding the objects anew:
// every page still comes out whole. Any other listed error touched the content.
constexpr const char* kRepairOnlyErrors[] = {
    "pdf file was repaired",
    "error in xref table",
    "too few entries in xref table",
    "startxref offset invalid",
    "no startxref token found",
    "object lacks an endobj",
    "obj token missing",
    "invalid object number",
    "couldn't read hybrid file's xrefstm",
    "the /prev entry in an xrefstm dictionary did not point to an xrefstm",
};
// No message of interest is longer; a longer unfinished line keeps only its end.
constexpr size_t kMaxMessageLine = 4096;

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when both paths reach the same file (the same name, or links to one file).
bool IsSameFile(const std::wstring& a, const std::wstring& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (::stat(ToUtf8(a).c_str(), &sa) != 0 || ::stat(ToUtf8(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string AsciiLower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The decimal number at `pos`, leading blanks skipped, stopping at the first non-digit or at
// `end`; nothing when no digit comes first. Values past INT_MAX stay at INT_MAX.
std::optional<int> ReadNumber(const std::string& text, size_t pos, size_t end) {
    end = std::min(end, text.size());
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= end || text[pos] < '0' || text[pos] > '9') return std::nullopt;
    long long value = 0;
    for (; pos < end && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = std::min<long long>(value * 10 + (text[pos] - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool IsRepairOnlyError(const std::string& name) {
    return std::any_of(std::begin(kRepairOnlyErrors), std::end(kRepairOnlyErrors),
                       [&name](const char* repair) { return name == repair; });
}

const char* PresetSwitch(int level) {
    switch (level) {
        case 1: return "-dPDFSETTINGS=/screen";
        case 2: return "-dPDFSETTINGS=/ebook";
        case 3: return "-dPDFSETTINGS=/printer";
        case 4: return "-dPDFSETTINGS=/prepress";
        default: return "-dPDFSETTINGS=/default";
    }
}

}  // namespace

std::vector<std::string> CPDFCompress::BuildArguments(const std::wstring& input, const std::wstring& output,
                                                      int level, int resolution, bool downsample) {
    const std::string onOff = downsample ? "true" : "false";
    const std::string source = GsFileOperand(ToUtf8(input));
    return {
        "ghostscript",
        "-sDEVICE=pdfwrite",
        "-dCompatibilityLevel=1.7",
        PresetSwitch(level),
        "-dCompressMode=3",
        "-dColorImageResolution=" + std::to_string(resolution),
        // Grey scans follow the level too; bilevel ones keep the preset, so text stays legible.
        "-dGrayImageResolution=" + std::to_string(resolution),
        "-dNOPAUSE",
        "-dPreserveAnnots=false",
        "-dCompressPages=true",
        "-dCompressFonts=true",
        "-dDownsampleColorImages=" + onOff,
        "-dDownsampleGrayImages=" + onOff,
        "-dDownsampleMonoImages=" + onOff,
        "-sOutputFile=" + EscapeOutputTemplate(GsFileOperand(ToUtf8(output))),
        // SAFER stays on; the one source is let in by name.
        "--permit-file-read=" + PermitReadPattern(source),
        // Handed to the PDF interpreter itself: a file named on the command line would run as
        // PostScript whenever its head looked like PostScript, and a program can loop for good.
        "-c",
        "(" + EscapePsString(source) + ") (r) file runpdf",
    };
}

void CPDFCompress::Compress(std::wstring input, std::wstring output, int level, int resolution, bool downsample) {
    m_inputPath = std::move(input);
    m_outputPath = std::move(output);
    m_announcedPages = 0;
    m_lastPage = 0;
    m_pageError = false;
    m_writeError = false;
    m_stdoutLines = MessageLines();
    m_stderrLines = MessageLines();
    if (win32::ClassifySource(ToUtf8(m_inputPath)) != win32::SourceKind::kRegular) {
        ReportError(-1, kWordInputError, m_inputPath);
        return;
    }
    if (IsSameFile(m_inputPath, m_outputPath)) {
        // Deleting "the old output" would delete the source: keep both untouched.
        m_outputPath.clear();
        ReportError(kOutputIsSourceCode, kWordFailure, L"");
        return;
    }
    if (!HasGhostscriptPdfHead(m_inputPath)) {
        ReportError(kNotPdfCode, kWordFailure, L"");
        return;
    }

    const GsSourceLink source(ToUtf8(m_inputPath));
    const std::wstring readAs = source.Path() == ToUtf8(m_inputPath) ? m_inputPath : FromUtf8(source.Path());
    const std::vector<std::string> arguments = BuildArguments(readAs, m_outputPath, level, resolution, downsample);
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const auto& argument : arguments) argv.push_back(argument.c_str());

    // Ghostscript opens the output by name: what stands under a plain name goes first, so it never
    // writes through a link. A file the caller holds open is written in place.
    DeleteOutput();
    const int code = Run(argv);
    ScanMessages(m_stdoutLines, std::string(), true);
    ScanMessages(m_stderrLines, std::string(), true);

    if (cancel) {
        ReportFinish(-1, kWordUserExit, L"");
        return;
    }
    // Whatever it returned, the output may lack its end.
    if (IsDiskFullError(fullDiskErrno)) {
        ReportError(kDiskFullCode, kWordFailure, L"");
        return;
    }
    if (m_writeError) {
        ReportError(kOutputWriteCode, kWordFailure, L"");
        return;
    }
    if (code != 0) {
        ReportError(code, kWordFailure, L"");
        return;
    }
    if (!ProducedOutput()) {
        ReportError(kNoPagesCode, kWordFailure, L"");
        return;
    }
    if (m_pageError || m_lastPage != m_announcedPages) {
        ReportError(kPageErrorCode, kWordFailure, L"");
        return;
    }
    if (onProgress) onProgress(100.0, totalPages, totalPages);
    ReportFinish(0, kWordSuccess, L"");
}

int CPDFCompress::OnStdout(const std::string& chunk) {
    const std::string lower = AsciiLower(chunk);

    // "Processing pages 1 through N." announces the total.
    const size_t through = lower.find("through");
    if (through != std::string::npos) {
        const auto total = ReadNumber(lower, through + 7, lower.find('.', through + 7));
        if (total) {
            totalPages = *total;
            if (totalPages > 0) m_announcedPages = totalPages;
        }
    }

    // "Page K" lines, one per chunk; a page line inside other text is not one. No percent
    // exists before a total.
    if (lower.size() >= 5 && lower.compare(0, 4, "page") == 0) {
        const int current = ReadNumber(lower, 5, lower.find('\n', 5)).value_or(0);
        if (current > 0) m_lastPage = current;
        if (totalPages > 0 && onProgress) {
            const float percent = static_cast<float>(current) / static_cast<float>(totalPages) * 100.0f;
            onProgress(static_cast<double>(percent), current, totalPages);
        }
    }

    ScanMessages(m_stdoutLines, chunk, false);
    return cancel ? 1 : static_cast<int>(chunk.size());
}

// Ghostscript lists the errors it met in the file here; the text is not kept.
int CPDFCompress::OnStderr(const std::string& chunk) {
    ScanMessages(m_stderrLines, chunk, false);
    return static_cast<int>(chunk.size());
}

void CPDFCompress::ScanMessages(MessageLines& lines, const std::string& chunk, bool flush) {
    lines.partial += chunk;
    size_t start = 0;
    for (size_t end = lines.partial.find('\n'); end != std::string::npos; end = lines.partial.find('\n', start)) {
        ScanMessageLine(lines, lines.partial.substr(start, end - start));
        start = end + 1;
    }
    lines.partial.erase(0, start);
    if (flush && !lines.partial.empty()) {
        ScanMessageLine(lines, lines.partial);
        lines.partial.clear();
    }
    if (lines.partial.size() > kMaxMessageLine) lines.partial.erase(0, lines.partial.size() - kMaxMessageLine);
}

void CPDFCompress::ScanMessageLine(MessageLines& lines, const std::string& line) {
    const std::string lower = AsciiLower(line);
    if (lower.find(kIoErrorText) != std::string::npos) m_writeError = true;
    if (lower.find(kPageErrorText) != std::string::npos) m_pageError = true;
    // The list's entries are indented by a tab; the first other line ends it.
    if (lines.inErrorList && !lower.empty() && lower[0] == '\t') {
        if (!IsRepairOnlyError(TrimBlanks(lower))) m_pageError = true;
        return;
    }
    lines.inErrorList = TrimBlanks(lower).rfind(kErrorListHead, 0) == 0;
}

void CPDFCompress::ReportError(int code, std::wstring word, std::wstring path) {
    if (onError) {
        if (path.empty()) path = m_inputPath;
        onError(code, word, path);
    }
    if (word == kWordFailure || word == kWordInstanceError) DeleteOutput();
}

void CPDFCompress::ReportFinish(int code, std::wstring word, std::wstring path) {
    if (word == kWordUserExit) DeleteOutput();
    if (!onFinish) return;
    if (path.empty()) path = m_inputPath;
    onFinish(code, word, path);
}

// A file or a link (even a dangling one) goes; a folder stays. A file the caller holds open
// (written through its descriptor) is the caller's to remove.
void CPDFCompress::DeleteOutput() const {
    if (m_outputPath.empty() || win32::IsDescriptorPath(ToUtf8(m_outputPath))) return;
    DeleteFileW(m_outputPath.c_str());
}

bool CPDFCompress::ProducedOutput() const {
    return m_announcedPages > 0 && IsExistingFile(m_outputPath) && GetFileSizeByPath(SStringW(m_outputPath.c_str())) > 0;
}
