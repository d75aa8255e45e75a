#pragma once
// Moving an entry to a new name without ever replacing what stands there, also on file systems
// that lack RENAME_NOREPLACE (FAT through FUSE, some network ones), where no hard link helps
// either.

#include <sys/stat.h>

#include <string>

namespace win32 {

// Makes the empty entry that claims the name `leaf` in `folder` (a file 0600, or with `isFolder`
// a folder 0700) exclusively; its identity in `made`. False, errno set (EEXIST: the name is taken).
using ClaimMaker = bool (*)(int folder, const std::string& leaf, bool isFolder, struct stat& made);
// The maker claims are made with until another is set: the entry alone, listed nowhere.
bool MakeUnlistedClaim(int folder, const std::string& leaf, bool isFolder, struct stat& made);
// Claims are made unlisted until the process's scratch space, once linked in, sets its maker,
// which lists each claim so that a start after a kill removes it (MakeListedClaim).
void SetClaimMaker(ClaimMaker maker);

// Renames `from` in `fromDir` to `to` in `toDir` (descriptors or AT_FDCWD) only while nothing
// bears the new name. Without RENAME_NOREPLACE the new name is first claimed with an empty entry
// of the same kind made exclusively (which every mover here respects), and the entry is renamed
// over that placeholder while it still is ours. False, errno set (EEXIST: the name is taken).
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);

}  // namespace win32
