#pragma once
// The loading loop a feature page runs on the loading dialog's thread: every path is offered to
// the page's list in order, refusals are filed under their reason, the dialog's progress and
// cancel flag are kept, and the main window hears of each accepted file (1336) and of the end
// (1335 with the failure map and the module id, or -1 when the list is still empty).

#include <functional>
#include <string>
#include <vector>

#include "ILoadingFilePart.h"

// Takes the path into the list and returns an empty text, or returns why it was refused.
using LoadAccept = std::function<std::wstring(const std::wstring& path)>;

// `notifyEachFile`: post 1336 per accepted file (the page is initialised); `listHasRows` is
// asked once at the end. A set cancel flag ends the loop after the current path. A path naming
// a FIFO, device or socket is refused as an unreadable name without reaching `accept`.
void RunFileListLoad(ILoadingFilePart& part, const std::vector<std::wstring>& paths, const LoadAccept& accept,
                     bool notifyEachFile, const std::function<bool()>& listHasRows, int moduleId);
