/*
 * Converts between wide strings holding one code point per wchar_t and UTF-8 or little-endian
 * UTF-16 bytes. Malformed input never stops a conversion: the bad part becomes kReplacementChar
 * and work goes on after it. DecodeUtf8 and IsValidUtf8 share DecodeOne, so they agree on what is
 * malformed. No byte order mark is added or removed.
 */
#include "Utf.h"

#include <cstdint>

namespace win32 {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool IsScalar(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// Decodes one sequence at bytes[i]. Returns the number of bytes consumed (>= 1) and sets
// `out`; an invalid sequence consumes its maximal valid prefix and yields U+FFFD.
size_t DecodeOne(std::string_view bytes, size_t i, char32_t& out) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t need = 0;
    char32_t cp = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        out = kReplacementChar;
        return 1;
    }
    size_t used = 1;
    for (size_t k = 0; k < need; ++k) {
        if (i + used >= bytes.size()) {
            out = kReplacementChar;
            return used;
        }
        const auto b = static_cast<uint8_t>(bytes[i + used]);
        const uint8_t min = k == 0 ? lo : 0x80;
        const uint8_t max = k == 0 ? hi : 0xBF;
        // The offending byte is not consumed, so it starts the next sequence: E2 82 41 gives one
        // replacement character for two bytes, then 'A'.
        if (b < min || b > max) {
            out = kReplacementChar;
            return used;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++used;
    }
    out = cp;
    return used;
}

void AppendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form. As an example of the branches below,
    // U+00E9 becomes C3 A9.
    if (!IsScalar(c)) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring out;
    // Each step consumes at least one byte and adds one character, so this capacity is enough.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        i += DecodeOne(bytes, i, c);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::string EncodeUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const size_t used = DecodeOne(bytes, i, c);
        // DecodeOne has no separate error result, so a replacement character must be compared with
        // its source bytes.
        if (c == kReplacementChar) {
            // A literal U+FFFD is EF BF BD; anything else that decoded to it was invalid.
            if (bytes.substr(i, used) != "\xEF\xBF\xBD") return false;
        }
        i += used;
    }
    return true;
}

std::wstring DecodeUtf16Le(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t k) {
        return static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                     (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
    };
    for (size_t k = 0; k < units; ++k) {
        const char16_t u = unitAt(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char16_t u2 = unitAt(k + 1);
            if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00)));
                ++k;
                continue;
            }
        }
        // A high surrogate without a low one after it is replaced alone; the next unit is then
        // read on its own.
        out.push_back(IsSurrogate(u) ? kReplacementChar : static_cast<wchar_t>(u));
    }
    if (bytes.size() % 2 != 0) out.push_back(kReplacementChar);  // a cut-off last unit
    return out;
}

std::string EncodeUtf16Le(std::wstring_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&out](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        // Surrogate values in the text are replaced one by one, even when two of them would form a
        // pair.
        if (!IsScalar(c)) c = kReplacementChar;
        if (c < 0x10000) {
            put(c);
        } else {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00, written as
            // 3D D8 00 DE.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

}  // namespace win32
