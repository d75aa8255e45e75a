#include "DroppedPaths.h"

#include "FileOps.h"
#include "SDlgMain.h"
#include "SourceFile.h"
#include "Utf.h"

namespace {

// Walks one name; false when `goOn` ended the walk.
bool ExpandNamedPath(const std::wstring& name, std::vector<std::wstring>& paths, FailureMap& refused,
                     const FoundPathWatch& goOn, WalkedFolders& walked) {
    if (name.empty()) return true;  // an empty name names nothing
    const win32::SourceKind kind = win32::ClassifySource(win32::PathToNative(name));
    // A name gone before it was read, or that is no regular file, must not vanish without a word.
    if (kind == win32::SourceKind::kMissing || kind == win32::SourceKind::kSpecial) {
        refused[SDlgMain::kReasonUnreadableName].push_back(name);
        return true;
    }
    if (kind == win32::SourceKind::kRegular) {
        if (goOn && !goOn(name)) return false;
        paths.push_back(name);
        return true;
    }
    size_t found = 0;
    const size_t skippedBefore = walked.skipped;
    std::vector<std::wstring>* unreadable = nullptr;
    // Only regular files are handed on: a FIFO, device or socket would block or never end a
    // page's reads. A listed name that cannot be opened again (bytes that are not UTF-8 come back
    // as U+FFFD) is reported too.
    const bool completed = WalkFiles(name, [&](std::wstring&& path, bool regular) {
        if (goOn && !goOn(path)) return false;
        ++found;
        if (regular) {
            paths.push_back(std::move(path));
            return true;
        }
        if (unreadable == nullptr) unreadable = &refused[SDlgMain::kReasonUnreadableName];
        unreadable->push_back(std::move(path));
        return true;
    }, walked);
    // A folder this load walked already gave its files under another name.
    if (completed && found == 0 && walked.skipped == skippedBefore) refused[SDlgMain::kReasonNoFileToLoad].push_back(name);
    return completed;
}

}  // namespace

void ReadDroppedNames(HDROP hDrop, std::vector<std::wstring>& names, std::vector<std::wstring>& unreadable) {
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
        names.emplace_back(name);
    }
}

bool ExpandNamedPaths(const std::vector<std::wstring>& names, std::vector<std::wstring>& paths, FailureMap& refused,
                      const FoundPathWatch& goOn, WalkedFolders* walked) {
    WalkedFolders own;
    for (const std::wstring& name : names) {
        if (!ExpandNamedPath(name, paths, refused, goOn, walked ? *walked : own)) return false;
    }
    return true;
}

