#include "DroppedPaths.h"

#include "FileApi.h"
#include "FileOps.h"

void ExpandDroppedPaths(HDROP hDrop, std::vector<std::wstring>& paths, std::vector<std::wstring>& unreadable) {
    const UINT count = DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(hDrop, i, nullptr, 0);
        if (length == 0) continue;  // an empty name names nothing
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
        // A name gone before the drop was read must not vanish without a word.
        if (!PathFileExistsW(name)) {
            unreadable.emplace_back(name);
            continue;
        }
        ListFilesRecursive(name, paths);
    }
}
