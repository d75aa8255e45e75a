#include "PendingArgs.h"

#include <memory>

#include "CModuleRegistry.h"
#include "DroppedPaths.h"
#include "IModulePart.h"
#include "ListFile.h"

void ProcessLaunchArguments(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                            CModuleRegistry* registry, const PendingArgsActions& actions) {
    if (arguments.size() < 2) return;
    const int id = ModuleIdForCommandWord(arguments[0]);
    ListFileContents contents = ReadListFile(folder, arguments[1]);
    if (!contents.tooLong.empty() || contents.duplicates.size() >= kReportedDuplicates) {
        FailureMap failures;
        if (!contents.tooLong.empty()) failures[kReasonUnsupported] = contents.tooLong;
        if (!contents.duplicates.empty()) failures[kReasonDuplicate] = contents.duplicates;
        if (actions.showFailures) actions.showFailures(failures);
    }
    if (actions.raiseWindow) actions.raiseWindow();
    // A word that names no page loads nothing, so no page is asked to let go either.
    if (contents.paths.empty() || id == kNoModuleForCommand) return;
    // The names are expanded and checked on the loading thread, as a drop's are.
    auto names = std::make_unique<std::vector<std::wstring>>(std::move(contents.paths));
    // Only a load can switch pages, so the current page is asked only when there may be one.
    if (registry != nullptr && registry->current != nullptr && registry->currentId != id &&
        AnyNameMayGiveFiles(*names)) {
        if (!registry->current->ConfirmSwitch(CModuleRegistry::ModuleTitle(id))) return;
        registry->confirmedSwitchId = id;
    }
    if (actions.postLoad) actions.postLoad(names.release(), {}, id);
}
