/*
 * Runs the output-folder check before a start and turns its answer back into the configured
 * setting. The product sub-folder is appended for the check and cut off again afterwards, so the
 * parent folders are what is compared and stored. The check comes in as a function, which lets a
 * caller replace the program's prompts.
 */
#include "StartOutputFolder.h"

#include <unistd.h>

#include "FileApi.h"
#include "GlobalSetting.h"
#include "MainWindowHandle.h"
#include "MissionOutputFolder.h"
#include "OutputDirectoryCheck.h"
#include "SUIShareCustom.h"
#include "Utf.h"
#include "WinUser.h"

namespace {

constexpr uint64_t kMinFreeBytes = 104857600;  // 100 MiB
constexpr UINT kMsgOutputSettingChanged = 1232;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Drops one separator at most: "/out/" gives "/out", and "/" gives empty text, which gets its "/"
// back where the result is stored.
std::wstring DropTrailingSeparator(std::wstring folder) {
    if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
    return folder;
}

// Everything before the last separator; the whole text when it has none.
std::wstring CutLastComponent(const std::wstring& folder) {
    const size_t at = folder.find_last_of(L"/\\");
    return at == std::wstring::npos ? folder : folder.substr(0, at);
}

}  // namespace

OutputFolderCheck ProgramOutputFolderCheck() { return ProgramOutputFolderCheck(kMinFreeBytes); }

OutputFolderCheck ProgramOutputFolderCheck(uint64_t minFreeBytes) {
    return [minFreeBytes](const std::wstring& folder) {
        return CheckOutputDirectory(folder, minFreeBytes, kProductSubFolder, &SUIShareCustom::Instance());
    };
}

bool PrepareStartOutputFolder(std::wstring& outputDir, int outputType, const OutputFolderCheck& check) {
    if (outputType != 1) return true;
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring requested = DropTrailingSeparator(outputDir);
    if (subFolder) requested += std::wstring(L"/") + kProductSubFolder;
    // Must be read before the check runs, since afterwards a folder it made looks like one that
    // was already there.
    const bool existed = PathIsDirectoryW(requested.c_str()) != FALSE;
    std::wstring answer = check ? check(requested) : requested;
    // The check makes the folder: a sub-folder it made belongs to the run that starts now in it,
    // and goes again (while empty) when none does.
    if (subFolder && !existed && PathIsDirectoryW(requested.c_str())) {
        if (answer == requested) {
            NoteMadeOutputFolder(requested);
        } else {
            (void)::rmdir(win32::PathToNative(requested).c_str());
        }
    }
    if (answer.empty()) return false;
    if (subFolder) {
        // Both lose their last component, so "/out/<sub-folder>" is compared as "/out".
        answer = CutLastComponent(answer);
        requested = CutLastComponent(requested);
    }
    // An unchanged choice leaves `outputDir` exactly as the caller wrote it, and no message is
    // posted.
    if (answer == requested) return true;
    outputDir = DropTrailingSeparator(answer) + L"/";
    PostMessageW(MainWindowHandle(), kMsgOutputSettingChanged, subFolder ? 1 : 0, 0);
    return true;
}
