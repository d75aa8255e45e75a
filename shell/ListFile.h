#pragma once
// Launch arguments from outside: a command word naming the feature page and the name of a list
// file in the program's temporary folder that holds the selected paths, one base64 line each
// (the path's UTF-16LE code units and a NUL).

#include <functional>
#include <string>
#include <vector>

#include "HandOffClient.h"  // IsPlainListFileName, which the launcher checks too

// The module id a command word names (exact comparison); kNoModuleForCommand for others.
constexpr int kNoModuleForCommand = 11;
int ModuleIdForCommandWord(const std::wstring& word);

// Paths longer than this (in characters) are rejected.
constexpr size_t kMaxListedPathLength = 200;

struct ListFileContents {
    std::vector<std::wstring> paths;       // in file order, each once
    std::vector<std::wstring> tooLong;     // over kMaxListedPathLength
    std::vector<std::wstring> duplicates;  // repeats of an earlier path
};

// Reads the list file `name` in `folder` (ending in '/') and deletes it. Only a regular file
// is read; a name that is not plain reads and deletes nothing; a folder is never removed.
ListFileContents ReadListFile(const std::wstring& folder, const std::wstring& name);
// Given each path a list keeps, in file order, as it is read; false stops the reading.
using ListedPathSink = std::function<bool(std::wstring&& path)>;
// As ReadListFile, but every path kept goes to `take` instead of `contents.paths`, so a long list
// can be worked through as it is read. False when `take` stopped it; the file is deleted all the
// same, as it has been read.
bool ReadListFileInto(const std::wstring& folder, const std::wstring& name, ListFileContents& contents,
                      const ListedPathSink& take);
// Takes the list file `name` in `folder` for a launch of the page word `word`: moves it, never
// replacing anything, to a name of this process's own in the same folder,
// `.launch-<pid>-<n>-<word>.lst` (without the word when it names no page), so the caller may write
// a new list under `name` at once, and a start after a crash can still hand it to its page. The
// new name; empty, with nothing taken, when the name is not plain or no regular file stands there.
std::wstring TakeListFile(const std::wstring& folder, const std::wstring& name, const std::wstring& word);
// The lists in `folder` taken by processes that are gone (killed before they loaded them, or by
// this process's id before it took any), taken again for this one, each process's in the order
// they were taken: their launches, a page word and a list name each. One whose name gives no page
// is deleted. Lists of processes still running are left alone.
std::vector<std::vector<std::wstring>> TakeAbandonedLaunches(const std::wstring& folder);
// Empties the temporary folder `folder` (ending in '/') but for the lists taken for launches
// (TakeListFile's names): a clean close leaves them for the next start, as a kill does. The
// folder itself goes once nothing is left in it.
void ClearListFolderKeepingLaunches(const std::wstring& folder);
// Deletes the list file `name` in `folder` unread (arguments replaced before they were
// processed). Nothing for names that are not plain, or for folders.
void DeleteListFile(const std::wstring& folder, const std::wstring& name);
// The program's temporary folder, where list files are written; empty when unknown.
std::wstring ListFileFolder();
