#include "FileListLoad.h"

#include "DebugOutput.h"
#include "MainWindowHandle.h"
#include "PathParts.h"
#include "SDlgMain.h"
#include "SourceFile.h"
#include "Utf.h"
#include "WideFormat.h"

namespace {

// A FIFO, device or socket named like a source would block or never end the page's reads, so
// no page is offered one. Whatever else the path names is for the page to judge.
bool NamesSpecialFile(const std::wstring& path) {
    return win32::ClassifySource(win32::PathToNative(path)) == win32::SourceKind::kSpecial;
}

}  // namespace

void RunFileListLoad(ILoadingFilePart& part, const std::vector<std::wstring>& paths, const LoadAccept& accept,
                     bool notifyEachFile, const std::function<bool()>& listHasRows, int moduleId) {
    part.failures.clear();
    part.loadedCount = 0;
    part.loading = 1;
    int accepted = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        part.currentIndex = static_cast<int>(i);
        {
            std::lock_guard<std::mutex> lock(part.nameMutex);
            part.currentName = GetFileTitleStd(paths[i]);
        }
        const std::wstring reason =
            NamesSpecialFile(paths[i]) ? std::wstring(SDlgMain::kReasonUnreadableName) : accept(paths[i]);
        if (reason.empty()) {
            ++accepted;
            if (notifyEachFile) PostMessageW(MainWindowHandle(), SDlgMain::kMsgFileLoaded, 0, 0);
        } else {
            part.AddFailedFile(reason, paths[i]);
        }
        part.loadedCount = static_cast<int>(i + 1);
        if (part.cancelRequested != 0) break;
    }
    // The debug channel tells a test driving the real program which page took how many files.
    OutputDebugStringW(win32::FormatW(L"files loaded: module %d, %d taken of %d\n", moduleId, accepted,
                                      static_cast<int>(paths.size()))
                           .c_str());
    const bool hasRows = listHasRows && listHasRows();
    PostMessageW(MainWindowHandle(), SDlgMain::kMsgLoadFilesDone, reinterpret_cast<WPARAM>(&part.failures),
                 hasRows ? moduleId : -1);
    part.loading = 0;
}
