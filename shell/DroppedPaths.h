#pragma once
// The names of a dropped or handed-over list, and the files they give: every named file, and
// every file below every named folder.

#include <functional>
#include <string>
#include <vector>

#include "DropFiles.h"
#include "ILoadingFilePart.h"

struct WalkedFolders;

// Names are read into a buffer of kMaxDroppedName characters. A longer name is never cut (a cut
// name may name a parent folder); it goes to `unreadable` whole, as does a name that cannot be
// read at all. Nothing is looked up on disk: the names are expanded later by ExpandNamedPaths,
// away from the UI thread. UI thread, during the drop call.
constexpr unsigned kMaxDroppedName = 260;
void ReadDroppedNames(HDROP hDrop, std::vector<std::wstring>& names, std::vector<std::wstring>& unreadable);

// Asked with each path a walk finds before it is taken; false ends the walk.
using FoundPathWatch = std::function<bool(const std::wstring& path)>;

// Appends the files `names` give to `paths`: a file itself, a folder every file below it; an empty
// name gives nothing. Refusals go to `refused` under their reason: a name that names nothing that
// exists, a file found below a folder whose name cannot be opened again and anything that is no
// regular file (a FIFO, device or socket, named or found below a folder) under the unreadable
// reason; a named folder that gives no file at all under its own. `goOn` (may be empty) is asked
// for every path found; false when it ended the walk. Each folder is walked once per call, or
// once per `walked` when a load expands its names over several calls. Any thread.
bool ExpandNamedPaths(const std::vector<std::wstring>& names, std::vector<std::wstring>& paths, FailureMap& refused,
                      const FoundPathWatch& goOn = {}, WalkedFolders* walked = nullptr);
