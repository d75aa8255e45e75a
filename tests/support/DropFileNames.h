#pragma once
// The names of a dropped-file list, read as an owner reads them: count, then each name with a
// buffer of exactly its length.

#include <string>
#include <vector>

#include "DropFiles.h"

namespace testing_support {

inline std::vector<std::wstring> DropFileNames(HDROP hDrop) {
    std::vector<std::wstring> names;
    const UINT count = DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(hDrop, i, nullptr, 0) + 1, L'?');
        const UINT copied = DragQueryFileW(hDrop, i, name.data(), static_cast<UINT>(name.size()));
        name.resize(copied);
        names.push_back(name);
    }
    return names;
}

}  // namespace testing_support
