#include "PendingArgs.h"

#include "CModuleRegistry.h"
#include "IModulePart.h"
#include "ListFile.h"

void ProcessLaunchArguments(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                            const PendingArgsActions& actions) {
    if (arguments.size() < 2) return;
    if (actions.raiseWindow) actions.raiseWindow();
    const std::wstring& name = arguments[1];
    if (folder.empty() || !IsPlainListFileName(name)) return;
    const int id = ModuleIdForCommandWord(arguments[0]);
    // A word that names no page loads nothing: its list would only be read to be thrown away.
    if (id == kNoModuleForCommand) {
        DeleteListFile(folder, name);
        return;
    }
    if (actions.postList) actions.postList(folder, name, id);
}

bool ExpandListFile(const std::wstring& folder, const std::wstring& name, std::vector<std::wstring>& paths,
                    FailureMap& refused, const FoundPathWatch& goOn) {
    ListFileContents contents;
    WalkedFolders walked;
    const bool completed = ReadListFileInto(folder, name, contents, [&](std::wstring&& path) {
        return ExpandNamedPaths({std::move(path)}, paths, refused, goOn, &walked);
    });
    if (!contents.tooLong.empty()) {
        std::vector<std::wstring>& rows = refused[kReasonUnsupported];
        rows.insert(rows.end(), contents.tooLong.begin(), contents.tooLong.end());
    }
    if (contents.duplicates.size() >= kReportedDuplicates) {
        std::vector<std::wstring>& rows = refused[kReasonDuplicate];
        rows.insert(rows.end(), contents.duplicates.begin(), contents.duplicates.end());
    }
    return completed;
}

bool LeaveCurrentPageFor(CModuleRegistry* registry, int id) {
    if (registry == nullptr || registry->current == nullptr || registry->currentId == id) return true;
    if (!registry->current->ConfirmSwitch(CModuleRegistry::ModuleTitle(id))) return false;
    registry->confirmedSwitchId = id;
    return true;
}
