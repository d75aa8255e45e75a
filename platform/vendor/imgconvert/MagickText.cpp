#include "MagickText.h"

#include <array>
#include <cctype>

namespace {

void EraseAll(std::string& text, const std::string& what) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Drops every "`...'" and "'...'" name ImageMagick quotes.
std::string WithoutQuotedNames(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') {
            const size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (std::isspace(static_cast<unsigned char>(text[begin])) || text[begin] == ':')) ++begin;
    while (end > begin && (std::isspace(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == ':' ||
                           text[end - 1] == '(')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string CleanMagickReason(const std::string& message, const std::string& path, const std::string& fallback) {
    std::string text = message;
    EraseAll(text, path);
    // Magick++ puts the client's name first: "ImgConvert: reason `name' @ error/file.c/Func/1 (detail)".
    if (const size_t colon = text.find(": "); colon != std::string::npos && text.compare(0, colon, "ImgConvert") == 0) {
        text.erase(0, colon + 2);
    }
    text = WithoutQuotedNames(text);
    for (size_t at = text.find(" @ "); at != std::string::npos; at = text.find(" @ ")) {
        size_t end = text.find_first_of(" (", at + 3);
        text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // "(...)" details keep only what has no path separator.
    if (const size_t open = text.find(" ("); open != std::string::npos) {
        const size_t close = text.find(')', open);
        const std::string detail = text.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
        text.erase(open);
        if (!detail.empty() && detail.find('/') == std::string::npos) text += " (" + detail + ")";
    }
    text = Trimmed(text);
    return text.empty() ? fallback : text;
}

bool IsDamagingReadWarning(const std::string& message) {
    static const std::array<const char*, 8> kDamage = {
        "Premature end",   "premature end", "nsufficient image data", "nexpected end",
        "truncat",         "Truncat",       "image data too short",   "Corrupt image"};
    for (const char* marker : kDamage) {
        if (message.find(marker) != std::string::npos) return true;
    }
    return false;
}
