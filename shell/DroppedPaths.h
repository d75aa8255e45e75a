#pragma once
// The files of a dropped list: every dropped file, and every file below every dropped folder.

#include <string>
#include <vector>

#include "DropFiles.h"

// Names are read into a buffer of kMaxDroppedName characters. A longer name is never cut (a cut
// name may name a parent folder); it goes to `unreadable` whole, as does a name that cannot be
// read at all or names nothing that exists, and so does a file found below a dropped folder whose
// name cannot be opened again. UI thread, during the drop call.
constexpr unsigned kMaxDroppedName = 260;
void ExpandDroppedPaths(HDROP hDrop, std::vector<std::wstring>& paths, std::vector<std::wstring>& unreadable);
