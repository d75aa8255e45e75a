#pragma once
// The files of a dropped or handed-over list: every named file, and every file below every named
// folder.

#include <string>
#include <vector>

#include "DropFiles.h"

// Names are read into a buffer of kMaxDroppedName characters. A longer name is never cut (a cut
// name may name a parent folder); it goes to `unreadable` whole, as does a name that cannot be
// read at all, and the names ExpandNamedPaths refuses. UI thread, during the drop call.
constexpr unsigned kMaxDroppedName = 260;
void ExpandDroppedPaths(HDROP hDrop, std::vector<std::wstring>& paths, std::vector<std::wstring>& unreadable);

// Appends the files `names` give to `paths`: a file itself, a folder every file below it; an empty
// name gives nothing. A name that names nothing that exists goes to `unreadable`, and so do a
// file found below a folder whose name cannot be opened again and anything that is no regular
// file (a FIFO, device or socket, named or found below a folder).
void ExpandNamedPaths(const std::vector<std::wstring>& names, std::vector<std::wstring>& paths,
                      std::vector<std::wstring>& unreadable);
