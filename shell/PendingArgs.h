#pragma once
// What the main window does with launch arguments (command word, list-file name): read the
// list file, raise the window, ask the current page to let go when another page is named,
// and ask for the paths to be loaded into that page, expanded and checked as a drop's are.

#include <functional>
#include <string>
#include <vector>

#include "ILoadingFilePart.h"

class CModuleRegistry;

struct PendingArgsActions {
    // Shows, raises and tops the main window.
    std::function<void()> raiseWindow;
    // The failed-files dialog for paths the list file could not give.
    std::function<void(const FailureMap& failures)> showFailures;
    // Message 1334 for names to expand: takes ownership of `paths`; `unreadable` names what was
    // refused before the load, to be reported with the page's own failures.
    std::function<void(std::vector<std::wstring>* paths, std::vector<std::wstring> unreadable, int id)> postLoad;
};

// Reasons of the failed-files dialog.
constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";
constexpr const wchar_t* kReasonDuplicate = L"已存在重复文件";
// Fewer duplicates than this are dropped without a report.
constexpr size_t kReportedDuplicates = 3;

// Runs `arguments` (fewer than two: nothing) with list files from `folder`. The registry may
// be null. The listed names are posted as they are: the load expands and checks them as a drop's
// (folders give the files below them, names of nothing are reported), and a list that leaves
// nothing to load is still posted, so the user hears why. The current page is asked to let go
// only when some name may give a file. When it agrees, the registry is told so that the switch
// after the load does not ask it again; the page stays registered until that switch.
void ProcessLaunchArguments(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                            CModuleRegistry* registry, const PendingArgsActions& actions);
