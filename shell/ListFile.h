#pragma once
// Launch arguments from outside: a command word naming the feature page and the name of a list
// file in the program's temporary folder that holds the selected paths, one base64 line each
// (the path's UTF-16LE code units and a NUL).

#include <functional>
#include <string>
#include <vector>

// The module id a command word names (exact comparison); kNoModuleForCommand for others.
constexpr int kNoModuleForCommand = 11;
int ModuleIdForCommandWord(const std::wstring& word);

// A bare file name: not empty, no '/', '\' or ':', no "..". Only such names are read or
// deleted, so nothing a peer sends reaches a file outside the temporary folder.
bool IsPlainListFileName(const std::wstring& name);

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
// Takes the list file `name` in `folder` for a launch: moves it, never replacing anything, to a
// name of this process's own in the same folder, so the caller may write a new list under `name`
// at once. The new name; `name` itself when it is not plain (nothing is read then); empty when no
// regular file stands there.
std::wstring TakeListFile(const std::wstring& folder, const std::wstring& name);
// Deletes the list file `name` in `folder` unread (arguments replaced before they were
// processed). Nothing for names that are not plain, or for folders.
void DeleteListFile(const std::wstring& folder, const std::wstring& name);
// The program's temporary folder, where list files are written; empty when unknown.
std::wstring ListFileFolder();
