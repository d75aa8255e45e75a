/*
 * Converts text between wide strings and byte encodings through two shared helpers, and adds UTF-8
 * detection, trimming, random names and time texts. The Into functions choose a code page and
 * report success; the value forms wrap them and drop that result, so a failed conversion looks the
 * same as empty input. Byte-to-byte conversions pass through wide text as the middle form. Nothing
 * is kept between calls.
 */
#include "TextConvert.h"

#include <sys/random.h>

#include <cstring>
#include <vector>

#include "CodePage.h"
#include "SysTime.h"

namespace {

// Both converters size with the terminator counted (-1) and convert into a buffer of exactly
// that size; the result is set only when the second call agrees with the first.
bool MultiToWideInto(UINT codePage, const std::string& in, std::wstring& out) {
    // With length -1 the call reads up to the terminator and counts it: "ab" needs 3 and even
    // empty input needs 1, so 0 or less can only mean failure.
    const int needed = MultiByteToWideChar(codePage, 0, in.c_str(), -1, nullptr, 0);
    if (needed <= 0) return false;
    std::vector<wchar_t> buf(static_cast<size_t>(needed));
    if (MultiByteToWideChar(codePage, 0, in.c_str(), -1, buf.data(), needed) != needed) return false;
    // Assigning from the pointer stops at the terminator, which keeps the counted NUL out of the
    // string's length.
    out.assign(buf.data());
    return true;
}

bool WideToMultiInto(UINT codePage, const std::wstring& in, std::string& out) {
    const int needed = WideCharToMultiByte(codePage, 0, in.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    std::vector<char> buf(static_cast<size_t>(needed));
    if (WideCharToMultiByte(codePage, 0, in.c_str(), -1, buf.data(), needed, nullptr, nullptr) != needed) return false;
    out.assign(buf.data());
    return true;
}

// `count` words from the kernel's generator in one call: names are made for every output page.
std::vector<uint32_t> SecureRandomWords(size_t count) {
    std::vector<uint32_t> words(count);
    auto* bytes = reinterpret_cast<unsigned char*>(words.data());
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, or -1 when a signal interrupts it. Only
    // positive results advance `filled`, so the next call asks for exactly the rest and no word is
    // returned unfilled.
    while (filled < count * sizeof(uint32_t)) {
        const ssize_t got = getrandom(bytes + filled, count * sizeof(uint32_t) - filled, 0);
        if (got > 0) filled += static_cast<size_t>(got);
    }
    return words;
}

}  // namespace

bool Utf8ToWideInto(const std::string& in, std::wstring& out) { return MultiToWideInto(CP_UTF8, in, out); }
bool AnsiToWideInto(const std::string& in, std::wstring& out) { return MultiToWideInto(CP_ACP, in, out); }
bool OemToWideInto(const std::string& in, std::wstring& out) { return MultiToWideInto(CP_OEMCP, in, out); }
bool WideToUtf8Into(const std::wstring& in, std::string& out) { return WideToMultiInto(CP_UTF8, in, out); }
bool WideToOemInto(const std::wstring& in, std::string& out) { return WideToMultiInto(CP_OEMCP, in, out); }

std::wstring Utf8ToWideText(const std::string& in) {
    std::wstring out;
    Utf8ToWideInto(in, out);
    return out;
}

std::string WideToUtf8(const std::wstring& in) {
    std::string out;
    WideToUtf8Into(in, out);
    return out;
}

std::string WideToOem(const std::wstring& in) {
    std::string out;
    WideToOemInto(in, out);
    return out;
}

std::string AnsiToUtf8(const std::string& in) {
    std::wstring wide;
    std::string out;
    // The second step runs only when the first succeeded; a failure in either gives empty text.
    if (!AnsiToWideInto(in, wide) || !WideToUtf8Into(wide, out)) return std::string();
    return out;
}

std::string Utf8ToOem(const std::string& in) {
    std::wstring wide;
    std::string out;
    if (!Utf8ToWideInto(in, wide) || !WideToOemInto(wide, out)) return std::string();
    return out;
}

// Gives the same result as WideToUtf8, just as FromUtf8 matches Utf8ToWideText.
std::string ToUtf8(const std::wstring& in) {
    std::string out;
    WideToUtf8Into(in, out);
    return out;
}

std::wstring FromUtf8(const std::string& in) {
    std::wstring out;
    Utf8ToWideInto(in, out);
    return out;
}

std::wstring ExceptionToWide(const std::exception& e) {
    std::wstring out;
    AnsiToWideInto(e.what() ? e.what() : "", out);
    return out;
}

SStringW Utf8ToSStringW(SStringA in) { return SStringW(FromUtf8(in.str())); }
SStringW StdUtf8ToSStringW(std::string in) { return SStringW(FromUtf8(in)); }
SStringA SStringWToUtf8(SStringW in) { return SStringA(ToUtf8(in.str())); }
SStringA SStringWToOem(SStringW in) { return SStringA(WideToOem(in.str())); }

bool IsUtf8(const std::string& text) {
    // `expected` counts the continuation bytes still due. `sawHigh` makes plain ASCII answer
    // false, so a caller such as NormalizeUrl sends ASCII through the ANSI conversion as well.
    int expected = 0;
    bool sawHigh = false;
    for (unsigned char b : text) {
        if (expected > 0) {
            if ((b & 0xC0) != 0x80) return false;
            --expected;
            continue;
        }
        if (b < 0x80) continue;
        sawHigh = true;
        // The lead byte alone sets how many bytes must follow: E2 82 AC sets 2, and the two
        // followers bring it back to 0.
        if (b >= 0xC0 && b <= 0xDF) expected = 1;
        else if (b >= 0xE0 && b <= 0xEF) expected = 2;
        else if (b >= 0xF0 && b <= 0xF7) expected = 3;
        else if ((b >= 0xF8 && b <= 0xFB) || b >= 0xFE) expected = 4;
        else if (b >= 0xFC && b <= 0xFD) expected = 5;
        else return false;  // a continuation byte where a lead is expected
    }
    // A sequence cut off by the end of the text leaves `expected` above 0 and fails here.
    return expected == 0 && sawHigh;
}

std::wstring TrimChars(std::wstring text, const std::wstring& set) {
    if (text.empty() || set.empty()) return text;
    const size_t first = text.find_first_not_of(set);
    if (first == std::wstring::npos) return std::wstring();
    text.erase(0, first);
    // At least one character outside `set` is left at this point, so the search finds a position
    // and the +1 cannot wrap around.
    text.erase(text.find_last_not_of(set) + 1);
    return text;
}

std::wstring TrimWhitespace(std::wstring text) {
    if (text.empty()) return text;
    // The order shows in the result: "\t a" has no outer blank in the first pass, loses its tab in
    // the second and comes back as " a".
    for (const wchar_t* set : {L" ", L"\t", L"\r", L"\n"}) text = TrimChars(std::move(text), set);
    return text;
}

std::wstring RandomAlnumString(unsigned count) {
    std::wstring out;
    out.reserve(count);
    // Each character uses two words, the first for its kind and the second for its place in that
    // kind. Words 4 and 27 give kind 1 and offset 1, which is 'b'. The kinds are about equally
    // likely, so a given digit turns up more often than a given letter.
    const std::vector<uint32_t> words = SecureRandomWords(size_t{count} * 2);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t kind = words[2 * size_t{i}] % 3;
        const uint32_t n = words[2 * size_t{i} + 1];
        if (kind == 0) out.push_back(static_cast<wchar_t>(L'A' + n % 26));
        else if (kind == 1) out.push_back(static_cast<wchar_t>(L'a' + n % 26));
        else out.push_back(static_cast<wchar_t>(L'0' + n % 10));
    }
    return out;
}

std::wstring FormatLocalTime(const std::wstring& format) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    std::wstring out = win32::FormatW(format, int{t.wYear}, int{t.wMonth}, int{t.wDay}, int{t.wHour},
                                      int{t.wMinute}, int{t.wSecond}, int{t.wMilliseconds});
    // The longest text returned has 259 characters, which leaves room for a terminator in 260.
    if (out.size() >= 260) return std::wstring();  // the fixed buffer would not hold it
    return out;
}
