#include "CFileIni.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "FileApi.h"
#include "Profile.h"
#include "Utf.h"
#include "WideFormat.h"
#include "WinTypes.h"

namespace {

constexpr DWORD kValueBufferChars = 260;

bool IsCrtSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// _wtoi: leading white space, an optional sign, then decimal digits up to the first other
// character; no digits give 0 and an overflow saturates, as the CRT's long conversion does.
int WideToInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsCrtSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Creates a missing file holding only the UTF-16LE byte-order mark, so the profile writes
// that follow keep the file in UTF-16LE. Returns 0 or an errno; EEXIST means someone else
// created the file meanwhile. A file whose mark could not be written is removed again.
int CreateUtf16File(const std::wstring& path, unsigned mode) {
    const std::string native = win32::PathToNative(path);
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return errno;
    int err = 0;
    if (::write(fd, "\xFF\xFE", 2) != 2) err = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(native.c_str());
    return err;
}

}  // namespace

CFileIni::~CFileIni() = default;

int CFileIni::SetFile(const std::wstring& path, unsigned mode) {
    m_filePath = path;
    if (PathFileExistsW(m_filePath.c_str())) return 1;
    const int err = CreateUtf16File(m_filePath, mode);
    return err == EEXIST ? 1 : err;
}

std::wstring CFileIni::GetString(const std::wstring& key, const std::wstring& def) const {
    wchar_t buffer[kValueBufferChars] = {};
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer, kValueBufferChars,
                                             m_filePath.c_str());
    if (n == 0) return def;
    return std::wstring(buffer);
}

int CFileIni::GetInt(const std::wstring& key, int def) const {
    const std::wstring text = GetString(key, L"");
    return text.empty() ? def : WideToInt(text);
}

bool CFileIni::GetBool(const std::wstring& key, bool def) const {
    const std::wstring text = GetString(key, L"");
    return text.empty() ? def : WideToInt(text) > 0;
}

bool CFileIni::SetInt(const std::wstring& key, int value) {
    const std::wstring text = win32::FormatW(L"%d", value);
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), m_filePath.c_str()) == TRUE;
}

bool CFileIni::SetBool(const std::wstring& key, bool value) { return SetInt(key, value ? 1 : 0); }
