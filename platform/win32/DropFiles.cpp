/*
 * Reads names out of a dropped-file block. DragQueryFileW locks the handle, has Names split the
 * block into views, then answers with a count, a length or a copy. The views point into the block,
 * so it is unlocked only after their last use.
 */
#include "DropFiles.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr UINT kCountQuery = 0xFFFFFFFF;

// The names of a locked list, bounded by the block so a malformed one reads nothing past it.
std::vector<std::wstring_view> Names(const BYTE* data, size_t size) {
    std::vector<std::wstring_view> names;
    if (size < sizeof(DROPFILES)) return names;
    DROPFILES header{};
    std::memcpy(&header, data, sizeof header);
    // Narrow lists and offsets inside the header or past the block give no names. An offset equal
    // to size passes and leaves nothing to scan.
    if (!header.fWide || header.pFiles < sizeof(DROPFILES) || header.pFiles > size) return names;
    if ((header.pFiles % alignof(wchar_t)) != 0) return names;
    const auto* p = reinterpret_cast<const wchar_t*>(data + header.pFiles);
    const auto* end = p + (size - header.pFiles) / sizeof(wchar_t);
    while (p < end && *p != L'\0') {
        const auto* nul = std::find(p, end, L'\0');
        if (nul == end) break;  // unterminated: not a name
        names.emplace_back(p, static_cast<size_t>(nul - p));
        p = nul + 1;
    }
    return names;
}

}  // namespace

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
    const auto* data = static_cast<const BYTE*>(GlobalLock(hDrop));
    if (data == nullptr) return 0;
    const std::vector<std::wstring_view> names = Names(data, GlobalSize(hDrop));
    UINT result = 0;
    if (iFile == kCountQuery) {
        result = static_cast<UINT>(names.size());
    } else if (iFile < names.size()) {
        const std::wstring_view name = names[iFile];
        if (lpszFile == nullptr) {
            result = static_cast<UINT>(name.size());
        } else if (cch > 0) {
            // One place is kept for the terminator: a name of 10 characters with cch 5 copies 4
            // and returns 4.
            result = static_cast<UINT>(std::min<size_t>(name.size(), cch - 1));
            std::copy_n(name.data(), result, lpszFile);
            lpszFile[result] = L'\0';
        }
    }
    GlobalUnlock(hDrop);
    return result;
}

void DragFinish(HDROP /*hDrop*/) {}
