/*
 * Converts text between bytes and wchar_t, through the Utf helpers for the UTF-8 code pages and
 * through iconv for the others. Both public calls run alike: they check the arguments, convert the
 * whole input into a temporary string, then report its length, refuse a short buffer or copy.
 * DecodeLegacy and EncodeLegacy return false only when iconv cannot open the code page; bad
 * characters are reported through a bool reference that they set but do not clear.
 */
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "Utf.h"

namespace {

bool IsUtf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

std::string IconvName(UINT cp) { return "CP" + std::to_string(cp); }

struct IconvCloser {
    // The unique_ptr owns a heap copy of the descriptor, so both the descriptor and its box have
    // to go.
    void operator()(iconv_t* cd) const {
        iconv_close(*cd);
        delete cd;
    }
};
using ScopedIconv = std::unique_ptr<iconv_t, IconvCloser>;

ScopedIconv OpenIconv(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as -1, not null; null here lets callers simply test the pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return ScopedIconv(new iconv_t(cd));
}

// Legacy bytes to wide text; an undecodable byte becomes U+FFFD. False: unknown code page.
bool DecodeLegacy(UINT cp, std::string_view in, std::wstring& out, bool& hadInvalid) {
    ScopedIconv cd = OpenIconv("UTF-32LE", IconvName(cp));
    if (!cd) return false;
    std::string bytes(in);
    char* inPtr = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buf[256];
        char* outPtr = buf;
        size_t outLeft = sizeof(buf);
        const size_t rc = iconv(*cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Taken before the result is checked, because iconv may have converted good characters
        // ahead of the bad byte and they must come before its replacement.
        for (char* p = buf; p + 4 <= outPtr; p += 4) {
            uint32_t c = 0;
            std::memcpy(&c, p, 4);
            out.push_back(static_cast<wchar_t>(c));
        }
        // E2BIG only means that buf is full after 64 characters; the next round goes on from where
        // inPtr stopped.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            hadInvalid = true;
            out.push_back(win32::kReplacementChar);
            // Skips one byte and tries again at the next. A sequence cut off at the end of the
            // input is used up the same way, so the loop ends.
            ++inPtr;
            --inLeft;
            iconv(*cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// Wide text to legacy bytes; an unmappable character becomes the default character.
bool EncodeLegacy(UINT cp, std::wstring_view in, std::string& out, char defaultChar, bool& usedDefault) {
    ScopedIconv cd = OpenIconv(IconvName(cp), "UTF-32LE");
    if (!cd) return false;
    // One character per iconv call, so a failure concerns exactly this character and costs exactly
    // one default character.
    for (wchar_t wc : in) {
        uint32_t c = static_cast<uint32_t>(wc);
        char inBuf[4];
        std::memcpy(inBuf, &c, 4);
        char* inPtr = inBuf;
        size_t inLeft = 4;
        char outBuf[16];
        char* outPtr = outBuf;
        size_t outLeft = sizeof(outBuf);
        if (iconv(*cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            usedDefault = true;
            out.push_back(defaultChar);
            // Puts the descriptor back in its initial state before the next character.
            iconv(*cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        out.append(outBuf, outPtr);
    }
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
    if (!src || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dstChars > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
    const std::string_view in(src, len);
    std::wstring wide;
    bool hadInvalid = false;
    if (IsUtf8CodePage(codePage)) {
        hadInvalid = !win32::IsValidUtf8(in);
        wide = win32::DecodeUtf8(in);
    } else if (!DecodeLegacy(codePage, in, wide, hadInvalid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (hadInvalid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    const int needed = static_cast<int>(wide.size());
    // The size query comes after the conversion, so it also fails on invalid bytes under
    // MB_ERR_INVALID_CHARS.
    if (dstChars == 0) return needed;
    if (dstChars < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // All or nothing: a buffer that is too small was refused above with dst untouched.
    std::wmemcpy(dst, wide.data(), wide.size());
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (!src || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dstBytes > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len = srcChars == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcChars);
    const std::wstring_view in(src, len);
    std::string bytes;
    bool usedDefault = false;
    if (IsUtf8CodePage(codePage)) {
        if (defaultChar || usedDefaultChar) {  // Windows refuses these for UTF-8
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bytes = win32::EncodeUtf8(in);
    } else if (!EncodeLegacy(codePage, in, bytes, defaultChar ? *defaultChar : '?', usedDefault)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Written before the size checks, so a size query or a short buffer still tells whether the
    // default character was used.
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    const int needed = static_cast<int>(bytes.size());
    if (dstBytes == 0) return needed;
    if (dstBytes < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, bytes.data(), bytes.size());
    return needed;
}
