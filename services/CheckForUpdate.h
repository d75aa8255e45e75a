#pragma once
// The update check: compares the server's latest version with the local one, asks the user
// (unless the server forces the update) and starts the updater "DeZe" from the program's
// folder. UI thread; the boxes are modal.

#include <string>
#include <vector>

#include "WinTypes.h"

// True when the updater was started; the caller then closes the main window without asking.
// `reserved` is not read; `owner` is kept for the callers (boxes go over the top owner).
bool CheckForUpdate(void* reserved, HWND owner, const std::wstring& serviceBase, bool manual);

// True when both texts are dotted decimal numbers ("3.0.6", "305") and the server's is greater,
// part by part as numbers, missing parts counting 0. Anything else is no update.
bool IsNewerVersion(const std::wstring& server, const std::wstring& local);

// The updater's arguments, one element per switch in ascending key order ("/appfile=...",
// "/oversea=0", "/ppid=...", "/urlbasemain=...", "/verinfo=..."); surrounding quotes of a value
// are dropped. The child gets them as they are: no value can add a switch.
std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& appFile, unsigned long pid,
                                                const std::wstring& serviceBase, const std::wstring& versionInfo);
