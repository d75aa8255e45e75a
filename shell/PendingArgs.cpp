/*
 * Carries a launch from its command line to a page load in two stages. The first raises the window
 * and only posts the list file's name, and waiting launches for one page can be joined beforehand.
 * The second reads the lists into `paths` and `refused`, and asks the current page whether it may
 * be left. A list file is used once, so the paths that give up on one delete it.
 */
#include "PendingArgs.h"

#include "CModuleRegistry.h"
#include "IModulePart.h"
#include "ListFile.h"

void ProcessLaunchArguments(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                            const PendingArgsActions& actions) {
    if (arguments.size() < 2) return;
    if (actions.raiseWindow) actions.raiseWindow();
    const std::wstring& name = arguments[1];
    // Stands before the delete below, so a name that is not a plain file name is neither deleted
    // nor posted. The window has been raised by then.
    if (folder.empty() || !IsPlainListFileName(name)) return;
    const int id = ModuleIdForCommandWord(arguments[0]);
    // A word that names no page loads nothing: its list would only be read to be thrown away.
    if (id == kNoModuleForCommand) {
        DeleteListFile(folder, name);
        return;
    }
    if (actions.postList) actions.postList(folder, name, id);
}

std::vector<std::vector<std::wstring>> TakeLaunchesForOnePage(std::deque<std::vector<std::wstring>>& waiting) {
    std::vector<std::vector<std::wstring>> taken;
    if (waiting.empty()) return taken;
    // A launch without words counts as naming no page, so it is taken out alone like an unknown
    // word.
    const auto pageOf = [](const std::vector<std::wstring>& launch) {
        return launch.empty() ? kNoModuleForCommand : ModuleIdForCommandWord(launch[0]);
    };
    // Worked out before the move on the next line, which takes the words out of the front launch.
    const int page = pageOf(waiting.front());
    taken.push_back(std::move(waiting.front()));
    waiting.pop_front();
    // A word that names no page joins nothing: its list is only deleted.
    if (page == kNoModuleForCommand) return taken;
    // Both groups keep their order: launches for pages A, B, A, C return the two for A and leave
    // B, C waiting.
    std::deque<std::vector<std::wstring>> others;
    for (std::vector<std::wstring>& launch : waiting) {
        if (pageOf(launch) == page) {
            taken.push_back(std::move(launch));
        } else {
            others.push_back(std::move(launch));
        }
    }
    waiting.swap(others);
    return taken;
}

bool ExpandListFiles(const std::wstring& folder, const std::vector<std::wstring>& names,
                     std::vector<std::wstring>& paths, FailureMap& refused, const FoundPathWatch& goOn) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (ExpandListFile(folder, names[i], paths, refused, goOn)) continue;
        // The list at `i` was already handed to ExpandListFile, so deletion starts behind it: a
        // stop in the first of three lists deletes the second and third. Paths found before the
        // stop stay in `paths`.
        for (size_t rest = i + 1; rest < names.size(); ++rest) DeleteListFile(folder, names[rest]);
        return false;
    }
    return true;
}

bool ExpandListFile(const std::wstring& folder, const std::wstring& name, std::vector<std::wstring>& paths,
                    FailureMap& refused, const FoundPathWatch& goOn) {
    ListFileContents contents;
    // Shared by the names of this one list file; the next list starts with a fresh record.
    WalkedFolders walked;
    const bool completed = ReadListFileInto(folder, name, contents, [&](std::wstring&& path) {
        return ExpandNamedPaths({std::move(path)}, paths, refused, goOn, &walked);
    });
    // operator[] creates the reason it is asked for, so without this test a list with no such path
    // would add an empty reason.
    if (!contents.tooLong.empty()) {
        std::vector<std::wstring>& rows = refused[kReasonUnsupported];
        rows.insert(rows.end(), contents.tooLong.begin(), contents.tooLong.end());
    }
    // With the limit of 3, two duplicates leave no trace, while three are all listed, not just the
    // third.
    if (contents.duplicates.size() >= kReportedDuplicates) {
        std::vector<std::wstring>& rows = refused[kReasonDuplicate];
        rows.insert(rows.end(), contents.duplicates.begin(), contents.duplicates.end());
    }
    return completed;
}

bool LeaveCurrentPageFor(CModuleRegistry* registry, int id) {
    if (registry == nullptr || registry->current == nullptr || registry->currentId == id) return true;
    if (!registry->current->ConfirmSwitch(CModuleRegistry::ModuleTitle(id))) return false;
    // Written only after the page agreed; the early return above leaves the registry as it was.
    registry->confirmedSwitchId = id;
    return true;
}
