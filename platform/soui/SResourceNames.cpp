/*
 * Matches stored UTF-8 names against wide request names, decoding before each comparison.
 */
#include "SResourceNames.h"

#include "Utf.h"

namespace SOUI {

namespace {

bool SameNoCase(const std::string& utf8, const SStringW& wide) {
    return SStringW(win32::DecodeUtf8(utf8)).CompareNoCase(wide.c_str()) == 0;
}

}  // namespace

bool ResourceFileNameMatches(const std::string& fileName, const SStringW& name) {
    if (name.IsEmpty()) return false;
    if (SameNoCase(fileName, name)) return true;
    // Only the last extension is dropped: a.b.png answers to "a.b" but not "a". A leading dot
    // starts no extension.
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && dot > 0 && SameNoCase(fileName.substr(0, dot), name);
}

bool ResourcePathMatches(const std::string& relPath, const SStringW& type, const SStringW& name) {
    const size_t slash = relPath.find('/');
    // Exactly one slash is accepted, so deeper paths never match.
    if (slash == std::string::npos || relPath.find('/', slash + 1) != std::string::npos) return false;
    return SameNoCase(relPath.substr(0, slash), type) && ResourceFileNameMatches(relPath.substr(slash + 1), name);
}

}  // namespace SOUI
