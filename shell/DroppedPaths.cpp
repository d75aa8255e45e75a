#include "DroppedPaths.h"

#include "FileApi.h"
#include "FileOps.h"
#include "SourceFile.h"
#include "Utf.h"

namespace {

// Only regular files (links to them too) are handed on: a FIFO, device or socket would block or
// never end a page's reads.
bool IsRegularFile(const std::wstring& path) {
    return win32::ClassifySource(win32::PathToNative(path)) == win32::SourceKind::kRegular;
}

void ExpandNamedPath(const std::wstring& name, std::vector<std::wstring>& paths, std::vector<std::wstring>& unreadable) {
    if (name.empty()) return;  // an empty name names nothing
    // A name gone before it was read must not vanish without a word.
    if (!PathFileExistsW(name.c_str())) {
        unreadable.push_back(name);
        return;
    }
    // A listed name that cannot be opened again (bytes that are not UTF-8 come back as
    // U+FFFD), or that is no regular file, is reported, never handed on or dropped silently.
    std::vector<std::wstring> listed;
    ListFilesRecursive(name.c_str(), listed);
    for (std::wstring& path : listed) (IsRegularFile(path) ? paths : unreadable).push_back(std::move(path));
}

}  // namespace

void ExpandDroppedPaths(HDROP hDrop, std::vector<std::wstring>& paths, std::vector<std::wstring>& unreadable) {
    const UINT count = DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(hDrop, i, nullptr, 0);
        if (length >= kMaxDroppedName) {
            std::wstring whole(length + 1, L'\0');
            whole.resize(DragQueryFileW(hDrop, i, whole.data(), length + 1));
            unreadable.push_back(whole);
            continue;
        }
        wchar_t name[kMaxDroppedName] = {};
        if (DragQueryFileW(hDrop, i, name, kMaxDroppedName) != length) {
            unreadable.emplace_back(name);
            continue;
        }
        ExpandNamedPath(name, paths, unreadable);
    }
}

void ExpandNamedPaths(const std::vector<std::wstring>& names, std::vector<std::wstring>& paths,
                      std::vector<std::wstring>& unreadable) {
    for (const std::wstring& name : names) ExpandNamedPath(name, paths, unreadable);
}
