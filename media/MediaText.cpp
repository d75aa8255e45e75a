/*
 * Decodes narrow text to wide text, takes paths and delimited text apart, and reads file sizes for
 * the engine. The functions share no state and report a missing result through a plain value, such
 * as an empty extension or a size of 0. Both extension functions run one template, so they follow
 * the same rule.
 */
#include "MediaText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedFd.h"
#include "Utf.h"

namespace {

template <class Text>
Text ExtensionOf(const Text& path) {
    const size_t dot = path.rfind('.');
    if (dot == Text::npos) return Text();
    const size_t slash = path.rfind('/');
    // In "/a.b/c" the dot belongs to the folder, so the result is empty.
    if (slash != Text::npos && dot < slash) return Text();
    return path.substr(dot + 1);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWideText(text); }

std::wstring OemToWide(const std::string& text) {
    std::wstring out;
    OemToWideInto(text, out);
    return out;
}

std::wstring GetExtensionW(const std::wstring& path) { return ExtensionOf(path); }
std::string GetExtensionA(const std::string& path) { return ExtensionOf(path); }

int64_t GetFileSize64(const std::wstring& path) {
    const std::string native = win32::PathToNative(path);
    win32::ScopedFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return 0;
    struct stat st {};
    // A folder opens for reading on Linux but has no size of its own.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

std::vector<std::wstring> SplitWide(const std::wstring& text, const std::wstring& delimiter) {
    std::vector<std::wstring> pieces;
    // An empty delimiter would match at the same place on each pass, and the loop below would
    // never end.
    if (delimiter.empty()) return pieces;
    size_t start = 0;
    for (size_t at = text.find(delimiter); at != std::wstring::npos; at = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    // The rest after the last delimiter: "a,,b" split at "," gives "a", "" and "b", and an empty
    // text gives one empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string NormalizeInputExtension(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "mpeg") return "mpg";
    if (lower == "wma" || lower == "asf") return "wmv";
    if (lower == "ts" || lower == "m2t" || lower == "m2ts" || lower == "mts") return "mpegts";
    return lower;
}
