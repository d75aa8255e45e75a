/*
 * Rewrites file names byte by byte, each function for one place in a Ghostscript command line.
 */
#include "GsArgText.h"

#include <cstdio>

std::string GsFileOperand(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    // "-a.pdf" becomes "./-a.pdf"; an empty path becomes "./".
    return "./" + path;
}

std::string EscapeOutputTemplate(const std::string& path) {
    std::string out;
    out.reserve(path.size() + 8);
    for (const char c : path) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string EscapePsString(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7F) {
            // Backslash, three digits and the final NUL: a CR becomes "\015".
            char octal[5];
            std::snprintf(octal, sizeof(octal), "\\%03o", u);
            out.append(octal);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string PermitReadPattern(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == ':') c = '*';
    }
    return out;
}
