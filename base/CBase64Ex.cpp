/*
 * Turns byte blocks into base64 text and back. Encoding packs three bytes into a 24-bit number and
 * cuts it into four 6-bit indexes into the alphabet. Decoding drops blanks first, checks the
 * length, then feeds 6-bit values through a bit buffer that gives up a byte whenever it holds
 * eight bits.
 */
#include "CBase64Ex.h"

#include "TextConvert.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string CBase64Ex::Encode(const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    if (!bytes) return out;
    // Rounds up to whole groups of four: 4 bytes need 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = length - i;
    if (rest == 0) return out;
    // The second byte is read only when it exists. A lone 0x4D gives v = 0x4D0000, indexes 19 and
    // 16, so "TQ==".
    const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
    return out;
}

std::wstring CBase64Ex::EncodeW(const void* data, size_t length) {
    std::wstring out;
    Utf8ToWideInto(Encode(data, length), out);
    return out;
}

bool CBase64Ex::Decode(std::string_view text, std::string& out) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (!IsSkipped(c)) clean += c;
    }
    if (clean.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    // A third '=' counts as data and is refused in the loop.
    const size_t dataChars = clean.size() - padding;

    std::string bytes;
    bytes.reserve(clean.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < dataChars; ++i) {
        const int sextet = SextetOf(clean[i]);
        if (sextet < 0) return false;  // also a '=' before the end
        buffer = (buffer << 6) | static_cast<unsigned>(sextet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Reached only when every character was good, which keeps `out` untouched on failure.
    out = std::move(bytes);
    return true;
}
