#pragma once
// Removing a folder's contents through descriptors: every level is opened relative to the one
// above without following a link, so renaming or linking anything on the way never leads the
// removal outside the tree it was given.

#include <sys/types.h>

namespace win32 {

// Removes everything inside the folder open as `folderFd` (taken over and closed), links as
// links. Folders on another file system (a mount inside the tree) are left alone and make the
// result false.
bool ClearFolderAt(int folderFd, dev_t treeDev);

// Removes the entry `name` below `parentFd` as ClearFolderAt removes a folder's contents.
bool RemoveEntryAt(int parentFd, const char* name, dev_t treeDev);

}  // namespace win32
