#pragma once
// The folder a mission writes its output into, made ready on the worker thread, and the product
// sub-folders a run made, so that the run's end can take away those it left empty.

#include <string>

// The product-named sub-folder that outputs go into while the global setting doneCreatDir is on.
inline constexpr const wchar_t* kProductSubFolder = L"PelloraRODiver";

// The output folder with a trailing separator: `outputDir`, or the folder of `sourcePath` when
// `outputType` is 0, with one trailing separator dropped and one added, then "PelloraRODiver/"
// when doneCreatDir is on. Missing levels are created. Empty when the base is empty or relative
// (it would name the file-system root or depend on the working folder) or when the folder cannot
// be made, as when a file stands in its place, or is refused (see CreateOutputFolder); errno then
// says why (EINVAL for an empty or relative base).
std::wstring PrepareMissionOutputFolder(const std::wstring& outputDir, int outputType, const std::wstring& sourcePath);

// Creates `folder` and its missing levels as CreateDirTreeStd does; a product sub-folder at its
// end (`folder`'s last level named "PelloraRODiver") is made as MakeRunFolder makes one and, when
// made, noted as made by the run. A product sub-folder that is a link, another user's, or
// writable by others, also one made so under the umask, is refused (false, EACCES). Any thread.
bool CreateOutputFolder(const std::wstring& folder);
// Makes `folder`'s last level (its parent exists) for a run's outputs, listed in the process's
// scratch record before it can be seen (win32::MakeListedFolder), so that a start after a kill
// at any moment removes it while it is empty. One found there is used only while it is this
// user's own (IsOwnFolder), else refused (false, EACCES): nothing is written into a folder
// someone else controls. `made` tells whether this call made it. False (errno) when it cannot
// be made. Any thread.
bool MakeRunFolder(const std::wstring& folder, bool& made);
// True when `folder` (without a trailing separator) is a real folder of this user that no other
// user may write to: a sub-folder the program found rather than made is used only then.
bool IsOwnFolder(const std::wstring& folder);
// Notes `folder`, a product sub-folder that did not exist before the run, as made by it, so that
// the run's end removes it while it is empty; its maker lists it for a start after a kill. Any
// thread.
void NoteMadeOutputFolder(const std::wstring& folder);
// The run has ended, its workers with it: each noted folder that is empty goes (one that holds
// anything stays), and the notes are cleared. UI thread.
void RemoveEmptyMadeOutputFolders();
