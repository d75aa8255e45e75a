#pragma once
// This process's scratch space: one folder, <cache>/PelloraRODiver/scratch/<pid>, for every
// temporary file an engine needs (Ghostscript's files, the image layer's pixel cache, prepared
// images, script files). It goes when the process ends normally; a killed process leaves it,
// and the next start removes it. A lock held on a file inside marks the folder as in use, so a
// pid that was reused by another process does not keep a stale folder alive, and two programs
// running at once never remove each other's folder.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "ScopedFd.h"

namespace win32 {

// The folder holding every process's scratch folder: $XDG_CACHE_HOME (when absolute), else
// ~/.cache, then PelloraRODiver/scratch, both made 0700 when missing and used only while they are
// private folders (RuntimeDir's test) and no folder on the way to them lets another user rename
// or replace what it holds (another user's, or open to others' writing without the sticky bit,
// where a group that nobody but the folder's owner can be in is no other user); else
// RuntimeDir()/scratch. Empty when none passes.
std::string ScratchRoot();

// This process's folder, made 0700 and locked on first use; removed at the process's normal end.
// It is held open from then on: listed, emptied and removed only through that, and made anew when
// its path no longer leads to it. Empty when it could not be made; callers then fall back to
// their own place. A copy: the folder may move to RuntimeDir() meanwhile (RecordHiddenOutput).
std::string ProcessScratchDir();

// Notes a hidden temporary output this process has just created outside its scratch folder
// (beside a final output), open as `file`, with one appended line in the scratch folder: its device,
// inode and path, so that a start after a kill or crash can remove that very file. Nothing is
// noted when there is no scratch folder. False, errno set, when the line could not be written
// (a full disk, a file system refusing it) even in a scratch folder under RuntimeDir(), to which
// the process's scratch then moves. Any thread.
bool RecordHiddenOutput(const std::string& path, int file);

// The file in a scratch folder that lists its process's hidden outputs, a line each:
// "<device> <inode> <path>", the path with backslashes and line breaks escaped.
inline constexpr char kHiddenOutputList[] = "hidden-outputs";

// The file in a scratch folder that lists the folders its process made, in kHiddenOutputList's
// form.
inline constexpr char kMadeFolderList[] = "made-folders";

// Makes the hidden file `leaf` in `folder` (mode through the umask), open for reading and
// writing: without a name first (O_TMPFILE), listed with its device and inode, and only then
// named, so that a kill at any moment leaves either nothing or a listed file that the next start
// removes. Where the file system has no nameless files it is made under its name and listed.
// Invalid, errno kept (EEXIST: the name is taken), when it cannot be made. The file as made goes
// to `identity` when given. Any thread.
ScopedFd MakeListedHiddenFile(int folder, const std::string& leaf, mode_t mode, struct stat* identity = nullptr);
// The same for an absolute or relative path; its folder must exist.
ScopedFd MakeListedHiddenFile(const std::string& path, mode_t mode);

enum class FolderMade { kMade, kFound, kFailed };
// Makes the folder `path` (its parent must exist) for outputs, so that a kill at any moment
// leaves nothing that the next start cannot tell for this process's: it is made under a hidden,
// random name that is listed first, then listed with its device and inode under its own name
// (kMadeFolderList), and only then given that name, never over anything; where no rename keeps
// a name, it is made in place as a claim is (MakeListedClaim). kFound when
// a folder (or a link to one) stands there already, also one that another thread or program
// made meanwhile; kFailed (errno kept) when it cannot be made. Without a scratch folder the
// folder is simply made. Any thread.
FolderMade MakeListedFolder(const std::string& path);

// The file in a scratch folder that lists the hidden folders its process is making:
// "<device> <inode> <path>", the device and inode of the folder that holds the hidden one.
inline constexpr char kHiddenFolderList[] = "hidden-folders";

// Makes the empty entry `leaf` in `folder` that claims its name for a rename to come (where the
// file system has no rename that never replaces): a file (0600) or, with `isFolder`, a folder
// (0700), made exclusively and listed at once in kClaimList, so that a start after a kill removes
// it while it still is that empty entry. The attempt is listed before, in kClaimingList, for a
// kill between the making and the listing. Its identity goes to `made`. False, errno kept
// (EEXIST: the name is taken), when it cannot be made or listed; nothing is left then. Any thread.
bool MakeListedClaim(int folder, const std::string& leaf, bool isFolder, struct stat& made);

// The file in a scratch folder that lists the empty entries made to claim final names, and the
// folders made in place where no rename keeps a name, in kHiddenOutputList's form. Each line
// follows its attempt's in kClaimingList.
inline constexpr char kClaimList[] = "claimed-names";

// The file in a scratch folder that lists each claim's attempt before the claim is made:
// "<seconds since the epoch> <path>", and "- <path>" once the attempt made nothing.
inline constexpr char kClaimingList[] = "claiming-names";

// `hook` is called with the name of each step of making a listed file or folder as it is done:
// "file listed" (before the file has a name), "file named"; "hidden folder listed" (before it
// is made), "hidden folder made", "folder listed" and "folder named"; "claim listed" (its
// attempt, before it is made), "claim made" and "name claimed" (its claim listed); "record
// folder found" (before each record line is written). Null removes it. Process-wide: for tests
// that end the process at a given step.
void SetListingStepHook(void (*hook)(const char* step));

// `count` letters and digits, at random: the random part of our hidden names (IsHiddenOutputName
// knows 8 and 12).
std::string RandomNamePart(size_t count);

// True for the names our engines give hidden temporary outputs: ".<title>.<8 or 12 letters and
// digits>", optionally followed by ".<extension>", and ".img2pdf-<16 hex digits>.tmp".
bool IsHiddenOutputName(const std::string& name);

// Removes the private folders under the root whose lock nobody holds: those of processes that
// ended without cleaning up, and the hidden outputs they listed that still are the files they
// made (same device and inode, a regular file of this user, reached without a link, one of our
// hidden names), and the hidden folders they were making (in the very folder listed, this
// user's, one of our hidden names, and empty). Then the folders they listed as made go,
// innermost first, each only while it still is the folder made (same device and inode, this
// user's, reached without a link) and is empty. A record that is no regular file of bounded size is passed over with a line in the
// log, as is a folder or record that is not private to this user. Both roots are seen to: the
// cache one and RuntimeDir()'s, where a process whose record could not be written moved.
// Returns how many scratch folders were removed.
int RemoveStaleScratch();

// Removes this process's folder and everything in it; the next use makes it anew.
void RemoveProcessScratch();

// Removes a folder tree without following links; true when nothing is left.
bool RemoveTree(const std::string& path);

}  // namespace win32
