#pragma once
// What the main window does with launch arguments (command word, list-file name): raise the
// window and ask for the list file to be loaded into the named page. The list is read, and its
// names expanded and checked as a drop's are, on the loading dialog's thread; the current page is
// asked to let go once the list has given files for another page.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "DroppedPaths.h"
#include "ILoadingFilePart.h"

class CModuleRegistry;

struct PendingArgsActions {
    // Shows, raises and tops the main window.
    std::function<void()> raiseWindow;
    // Message 1334 for the list file `name` in `folder`, to be read by the load into page `id`.
    std::function<void(const std::wstring& folder, const std::wstring& name, int id)> postList;
};

// Reasons of the failed-files dialog.
constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";
constexpr const wchar_t* kReasonDuplicate = L"已存在重复文件";
// Fewer duplicates than this are dropped without a report.
constexpr size_t kReportedDuplicates = 3;

// Runs `arguments` (fewer than two: nothing) with list files from `folder`: raises the window and
// posts the list's load. Nothing is read here. A list file whose word names no page is deleted
// unread; a name that is not a plain file name is left alone.
void ProcessLaunchArguments(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                            const PendingArgsActions& actions);

// Takes the oldest launch out of `waiting` together with every later one that names the same
// page: launches that wait for one page make one load (one loading box, one question, one list of
// failures). Those of other pages keep their order. Empty when nothing waits.
std::vector<std::vector<std::wstring>> TakeLaunchesForOnePage(std::deque<std::vector<std::wstring>>& waiting);

// The loading thread's side of a launch: reads the list file `name` in `folder` (deleting it) and
// appends the files its names give to `paths`, as ExpandNamedPaths does, name by name as they are
// read. Paths too long and (from kReportedDuplicates on) repeated ones go to `refused` under their
// reasons. False when `goOn` ended it.
bool ExpandListFile(const std::wstring& folder, const std::wstring& name, std::vector<std::wstring>& paths,
                    FailureMap& refused, const FoundPathWatch& goOn = {});

// ExpandListFile for the list files `names` of launches joined into one load, in order. Once
// `goOn` ends it, the lists not read yet are deleted unread.
bool ExpandListFiles(const std::wstring& folder, const std::vector<std::wstring>& names,
                     std::vector<std::wstring>& paths, FailureMap& refused, const FoundPathWatch& goOn = {});

// Before a launch's files go to page `id`: the current page, when it is another one, is asked
// whether it may be left. True when it may (or none is asked); the registry is then told so that
// the switch after the load does not ask again, and the page stays registered until that switch.
// The registry may be null.
bool LeaveCurrentPageFor(CModuleRegistry* registry, int id);
