/*
 * Escapes and unescapes byte strings for URLs and form bodies, one byte at a time. NormalizeUrl
 * encodes with keepReserved so a whole URL keeps its structure, while BuildFormBody encodes
 * without it because keys and values are plain data. UrlDecode is not an exact inverse of
 * UrlEncode: "%41" stays "%41", since a letter needs no escape.
 */
#include "UrlCoding.h"

#include "TextConvert.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when text[i] is '%' followed by two hexadecimal digits.
bool IsEscapeAt(const std::string& text, size_t i) {
    // The length test comes before the digits are read, so a cut-off "%4" at the end is no escape.
    return text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that may stand in a URL unescaped: their escapes are kept by UrlDecode.
bool StaysEscaped(unsigned char c) {
    if (IsAlnum(c)) return true;
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case ',': case '-':
        case '.': case '/': case ':': case ';': case '=': case '?': case '@': case '_':
            return true;
        default:
            return false;
    }
}

// The high four bits give the first digit and the low four the second: 0xE9 becomes "%E9".
void AppendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

}  // namespace

std::string UrlEncode(const std::string& text, bool keepReserved) {
    std::string out;
    // One byte grows to at most three characters, so the string need not reallocate.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c == '+') {
            out += "%2B";
        } else if (keepReserved && IsEscapeAt(text, i)) {
            // Copied whole, because escaping the '%' would turn "%41" into "%2541". The loop's own
            // step adds the third position.
            out.append(text, i, 3);
            i += 2;
        } else if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (keepReserved && (c == '&' || c == '/' || c == ':' || c == '=' || c == '?')) {
            out += static_cast<char>(c);
        } else {
            AppendEscape(out, c);
        }
    }
    return out;
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        if (!IsEscapeAt(text, i)) {
            out += c;
            continue;
        }
        // "%20" gives 2 * 16 + 0 = 32, a space, which is not in the kept set and is decoded.
        const auto value = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        if (StaysEscaped(value)) {
            out += '%';  // the two digits follow as ordinary bytes
            continue;
        }
        out += value == '+' ? ' ' : static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string NormalizeUrl(const std::string& url) {
    // Escapes are not decoded: decoding them first and encoding again would turn "%2B" into a
    // space and "%2541" into "%41", changing what the server receives.
    std::string text = url;
    // UrlEncode would write a bare '+' as "%2B"; as a space it becomes "%20" instead.
    for (char& c : text) {
        if (c == '+') c = ' ';
    }
    if (!IsUtf8(text)) text = AnsiToUtf8(text);
    return UrlEncode(text, true);
}

std::string BuildFormBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        // Each field adds at least its '=', so an empty body means that no field has been written
        // yet.
        if (!body.empty()) body += '&';
        body += UrlEncode(key, false);
        body += '=';
        body += UrlEncode(value, false);
    }
    return body;
}
