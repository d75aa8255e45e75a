/*
 * Cuts paths at their last separator or dot, and looks up a file's size through a directory
 * search. The text functions never touch the disk. Most of the std::wstring ones take their cut
 * points from the shell path functions, while the others search for the character themselves.
 */
#include "PathParts.h"

#include "FileApi.h"
#include "PathSep.h"

SStringW GetFileTitle(SStringW path) {
    const int slash = path.ReverseFind(kPathSep);
    if (slash < 0) return SStringW();
    SStringW name = path.Mid(slash + 1);
    // Searched in the name alone, so dots in folder names do not count; ".profile" gives an empty
    // title.
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

SStringW GetFileExt(SStringW path) {
    const int dot = path.ReverseFind(L'.');
    return dot < 0 ? SStringW() : path.Mid(dot + 1);
}

uint64_t GetFileSizeByPath(SStringW path) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    // Linux names may hold '*' and '?', which the search reads as wildcards: only the entry of
    // exactly this name counts, not another one the pattern also matches.
    const std::wstring name = path.Mid(path.ReverseFind(kPathSep) + 1).str();
    bool found = name == data.cFileName;
    while (!found && FindNextFileW(find, &data)) found = name == data.cFileName;
    FindClose(find);
    // Widened before the shift, or the high half of the size would be lost.
    return found ? (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow : 0;
}

std::wstring GetFileExtStd(std::wstring path) {
    const wchar_t* ext = PathFindExtensionW(path.c_str());
    // Without an extension the pointer stands at the closing NUL, so reading it is valid.
    return *ext == L'.' ? std::wstring(ext + 1) : std::wstring();
}

std::wstring GetFileTitleStd(std::wstring path) {
    const wchar_t* name = PathFindFileNameW(path.c_str());
    const wchar_t* ext = PathFindExtensionW(name);
    return std::wstring(name, ext);
}

std::wstring GetDirOfPathStd(std::wstring path) {
    const wchar_t* name = PathFindFileNameW(path.c_str());
    return std::wstring(path.c_str(), name);
}

std::wstring GetParentPath(const std::wstring& path) {
    const size_t slash = path.rfind(kPathSep);
    // "/a/b" gives "/a", but "/a" gives an empty text, not "/".
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}
