#include "Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DebugOutput.h"
#include "Utf.h"

namespace {

// ---- files -------------------------------------------------------------------------------

class ScopedFd {
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd() { Close(); }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return m_fd; }
    // Returns the errno of close, 0 on success; the descriptor is gone either way.
    int Close() {
        if (m_fd < 0) return 0;
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Removes a temporary file unless the rename over the target went through.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFileGuard() {
        if (!m_committed) ::unlink(m_path.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void Commit() { m_committed = true; }

private:
    std::string m_path;
    bool m_committed = false;
};

// Settings files are a few kilobytes. One far larger is damage, and reading and parsing it
// whole on every call would stall the program for seconds.
constexpr off_t kMaxProfileBytes = 1024 * 1024;

// Whole content of a regular file; returns 0 or an errno. O_NONBLOCK keeps a FIFO standing
// at the path from hanging the caller; only regular files are read. A file over the bound
// gives EFBIG, with at most its first `keepOnOverflow` bytes in `out`.
int ReadWholeFile(const std::string& path, std::string& out, size_t keepOnOverflow = 0) {
    out.clear();
    ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (st.st_size > kMaxProfileBytes) {
        out.resize(keepOnOverflow);
        const ssize_t n = ::pread(fd.get(), out.data(), out.size(), 0);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return EFBIG;
    }
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof(buf));
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows symbolic links at the last component, so a write replaces the file a link points
// to and leaves the link in place. A missing file is its own target.
int ResolveTarget(std::string path, std::string& out) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = path;
            return 0;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : DirOf(path) + "/" + link;
    }
    return ELOOP;
}

// Writes `bytes` to a temporary file beside `target` and renames it over the target, so the
// target is either the old or the new file, never a partial one. Returns 0 or an errno.
int ReplaceFile(const std::string& target, std::string_view bytes) {
    std::string tmp = DirOf(target) + "/.profile-XXXXXX";
    ScopedFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (fd.get() < 0) return errno;
    TempFileGuard guard(tmp);
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) return errno;
    if (const int err = WriteAll(fd.get(), bytes)) return err;
    if (::fsync(fd.get()) != 0) return errno;
    if (const int err = fd.Close()) return err;
    if (::rename(tmp.c_str(), target.c_str()) != 0) return errno;
    guard.Commit();
    return 0;
}

// ---- text --------------------------------------------------------------------------------

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII folds by its own rule so names compare without case even in the "C" locale.
wchar_t Fold(wchar_t c) {
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

bool IsQuoted(std::wstring_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front(); }

std::wstring_view Unquote(std::wstring_view s) { return IsQuoted(s) ? s.substr(1, s.size() - 2) : s; }

// A value that reading would change (outer blanks trimmed, a quote pair removed) is written
// inside double quotes, so every value reads back as it was written.
std::wstring QuoteIfNeeded(std::wstring_view value) {
    if (value.empty()) return std::wstring();
    if (!IsBlank(value.front()) && !IsBlank(value.back()) && !IsQuoted(value)) return std::wstring(value);
    return L"\"" + std::wstring(value) + L"\"";
}

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

// ---- document ----------------------------------------------------------------------------

enum class Encoding { Utf16Le, Utf8Bom, Ansi };

// The byte-order mark the file starts with, which decides its encoding; empty for ANSI.
std::string ByteOrderMark(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE") return "\xFF\xFE";
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "\xEF\xBB\xBF";
    return {};
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::wstring_view name;   // section name or key, trimmed
    std::wstring_view value;  // trimmed, quotes kept
};

ParsedLine ParseLine(std::wstring_view text) {
    ParsedLine parsed;
    const std::wstring_view body = Trim(text);
    if (body.empty() || body.front() == L';') return parsed;
    if (body.front() == L'[') {
        const std::wstring_view rest = body.substr(1);
        parsed.kind = LineKind::Section;
        parsed.name = Trim(rest.substr(0, rest.find(L']')));
        return parsed;
    }
    const size_t eq = text.find(L'=');
    if (eq == std::wstring_view::npos) return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = Trim(text.substr(0, eq));
    parsed.value = Trim(text.substr(eq + 1));
    return parsed;
}

// One line as found in the file: its raw bytes and line break are kept so that lines a write
// does not touch go back unchanged, malformed bytes included.
struct Line {
    std::string content;  // bytes without the line break
    std::string eol;      // the line break as found; empty for a last line without one
    std::wstring text;    // decoded content
};

class IniDocument {
public:
    explicit IniDocument(std::string_view bytes) : m_bom(ByteOrderMark(bytes)) {
        if (m_bom.size() == 2) m_encoding = Encoding::Utf16Le;
        if (m_bom.size() == 3) m_encoding = Encoding::Utf8Bom;
        Split(bytes.substr(m_bom.size()));
    }

    std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const {
        const std::optional<size_t> header = FindSection(section);
        if (!header) return std::nullopt;
        const std::optional<size_t> line = FindKey(*header, key);
        if (!line) return std::nullopt;
        return std::wstring(Unquote(ParseLine(m_lines[*line].text).value));
    }

    void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
        const std::wstring written = QuoteIfNeeded(value);
        const std::optional<size_t> header = FindSection(section);
        if (!header) {
            AppendSection(section, key, written);
            return;
        }
        if (const std::optional<size_t> line = FindKey(*header, key)) {
            const std::wstring spelt(ParseLine(m_lines[*line].text).name);
            m_lines[*line] = MakeLine(spelt + L"=" + written);
            return;
        }
        const size_t at = LastNonBlankLine(*header) + 1;
        EndLine(m_lines[at - 1]);
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(std::wstring(key) + L"=" + written));
    }

    std::string Bytes() const {
        std::string out = m_bom;
        for (const Line& line : m_lines) out += line.content + line.eol;
        return out;
    }

private:
    size_t UnitSize() const { return m_encoding == Encoding::Utf16Le ? 2 : 1; }

    std::wstring Decode(std::string_view bytes) const {
        return m_encoding == Encoding::Utf16Le ? win32::DecodeUtf16Le(bytes) : win32::DecodeUtf8(bytes);
    }

    std::string Encode(std::wstring_view text) const {
        return m_encoding == Encoding::Utf16Le ? win32::EncodeUtf16Le(text) : win32::EncodeUtf8(text);
    }

    // Splits at CRLF, LF or CR code units; an odd last byte of UTF-16 stays in the last line.
    void Split(std::string_view body) {
        const size_t unit = UnitSize();
        auto isUnit = [&](size_t i, char c) {
            return i + unit <= body.size() && body[i] == c && (unit == 1 || body[i + 1] == '\0');
        };
        size_t start = 0;
        size_t i = 0;
        while (i < body.size()) {
            if (!isUnit(i, '\r') && !isUnit(i, '\n')) {
                i += unit;
                continue;
            }
            const size_t eolSize = isUnit(i, '\r') && isUnit(i + unit, '\n') ? 2 * unit : unit;
            AddLine(body.substr(start, i - start), body.substr(i, eolSize));
            i += eolSize;
            start = i;
        }
        if (start < body.size()) AddLine(body.substr(start), {});
    }

    void AddLine(std::string_view content, std::string_view eol) {
        m_lines.push_back(Line{std::string(content), std::string(eol), Decode(content)});
    }

    Line MakeLine(const std::wstring& text) const { return Line{Encode(text), Encode(L"\r\n"), text}; }

    // Gives a last line without a break one, so text can follow it. An odd UTF-16 tail is
    // first padded to a whole code unit; otherwise everything after it would be misaligned.
    void EndLine(Line& line) const {
        if (!line.eol.empty()) return;
        if (line.content.size() % UnitSize() != 0) line.content.push_back('\0');
        line.eol = Encode(L"\r\n");
    }

    std::optional<size_t> FindSection(std::wstring_view section) const {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const ParsedLine parsed = ParseLine(m_lines[i].text);
            if (parsed.kind == LineKind::Section && EqualNoCase(parsed.name, section)) return i;
        }
        return std::nullopt;
    }

    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const {
        for (size_t i = header + 1; i < m_lines.size(); ++i) {
            if (ParseLine(m_lines[i].text).kind == LineKind::Section) return i;
        }
        return m_lines.size();
    }

    std::optional<size_t> FindKey(size_t header, std::wstring_view key) const {
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            const ParsedLine parsed = ParseLine(m_lines[i].text);
            if (parsed.kind == LineKind::Key && EqualNoCase(parsed.name, key)) return i;
        }
        return std::nullopt;
    }

    size_t LastNonBlankLine(size_t header) const {
        size_t last = header;
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            if (!Trim(m_lines[i].text).empty()) last = i;
        }
        return last;
    }

    void AppendSection(std::wstring_view section, std::wstring_view key, const std::wstring& written) {
        if (!m_lines.empty()) EndLine(m_lines.back());
        m_lines.push_back(MakeLine(L"[" + std::wstring(section) + L"]"));
        m_lines.push_back(MakeLine(std::wstring(key) + L"=" + written));
    }

    Encoding m_encoding = Encoding::Ansi;
    std::string m_bom;
    std::vector<Line> m_lines;
};

std::mutex& ProfileWriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// One line per file and process: settings are read key by key.
void LogOversized(const std::string& path) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert(path).second) return;
    }
    OutputDebugStringW((L"Error:settings file over 1 MB, treated as damaged: " + win32::DecodeUtf8(path) + L"\n").c_str());
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName) {
    if (!section || !key || !fileName || (size > 0 && !returned)) {
        if (returned && size > 0) returned[0] = L'\0';
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0) return 0;

    std::optional<std::wstring> found;
    std::string bytes;
    const std::string path = *fileName ? win32::PathToNative(fileName) : std::string();
    if (const int err = path.empty() ? ENOENT : ReadWholeFile(path, bytes)) {
        if (err == EFBIG) LogOversized(path);
        SetLastErrorFromErrno(err);
    } else {
        found = IniDocument(bytes).Find(section, key);
        SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
    // Windows hands back the default without its trailing blanks.
    std::wstring_view text = found ? std::wstring_view(*found) : std::wstring_view(defaultValue ? defaultValue : L"");
    if (!found) {
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    }
    const size_t copied = std::min<size_t>(text.size(), size - 1);
    std::wmemcpy(returned, text.data(), copied);
    returned[copied] = L'\0';
    return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    // A line break would split the line and could plant keys or sections of its own.
    if (!section || !key || !value || !fileName || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }

    std::lock_guard<std::mutex> lock(ProfileWriteMutex());
    std::string target;
    if (const int err = ResolveTarget(win32::PathToNative(fileName), target)) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    std::string bytes;
    // A damaged, oversized file starts afresh: only its byte-order mark, so its encoding, stays.
    const int readErr = ReadWholeFile(target, bytes, 3);
    if (readErr == EFBIG) {
        LogOversized(target);
        bytes = ByteOrderMark(bytes);
    } else if (readErr != 0 && readErr != ENOENT) {
        SetLastErrorFromErrno(readErr);
        return FALSE;
    }
    IniDocument doc(bytes);
    doc.Set(section, key, value);
    if (const int err = ReplaceFile(target, doc.Bytes())) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
