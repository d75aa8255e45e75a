#pragma once
// File-system services: expanding folders into file lists, free space and the list of drives
// (mount points) for the output-folder check, deleting a folder tree, clearing the image
// engine's temporary files, and showing a file or folder in the desktop's file manager.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileErrno.h"
#include "SString.h"
#include "WinTypes.h"

// Drive types as GetDriveTypeW numbers them.
constexpr int kDriveUnknown = 0;
constexpr int kDriveRemovable = 2;
constexpr int kDriveFixed = 3;
constexpr int kDriveRemote = 4;
constexpr int kDriveCdRom = 5;
constexpr int kDriveRamDisk = 6;
// The key under which every drive is listed once more, in mount order.
constexpr int kAllDrives = -1;

// Appends every file below a folder (depth first, each folder's entries in name order, "." and
// ".." skipped, nothing filtered), or the path itself when it names something else that exists.
// A missing path or a null pointer adds nothing. Links to folders are followed, but each folder
// (device and inode) is listed once, so a link cycle ends and a folder many links lead to is
// listed where it is first met. A folder that cannot be opened, or whose name is not UTF-8, is
// listed itself.
void ListFilesRecursive(const wchar_t* path, std::vector<std::wstring>& out);

// Hears one entry of a walk: its path and whether it is a regular file (links followed);
// returns false to end the walk.
using FoundFileVisitor = std::function<bool(std::wstring&& path, bool regular)>;

// The folders one load has walked, by device and inode: a folder that another name of the load,
// or another link, leads to again is not walked again. One per load, on the loading thread.
struct WalkedFolders {
    std::set<std::pair<uint64_t, uint64_t>> ids;
    size_t skipped = 0;  // folders met again and passed over, named ones included
};

// Walks what `path` names as ListFilesRecursive lists it, handing each entry to `found`. The
// entries of a folder are read, sorted, then walked: by name, compared as UTF-16 code units each
// upper-cased by its simple case mapping (the order NTFS lists a folder in), equal keys by their
// bytes. An entry whose name is not UTF-8 cannot be named again: it is handed on as no regular
// file, and a folder of such a name is not entered; so is a folder that cannot be opened. False
// when `found` ended the walk. The listing's own entry types are used where the file system gives
// them, so a plain file or folder costs no stat. `walked` carries the folders over to the next
// name of the same load; without it the walk keeps its own.
bool WalkFiles(const std::wstring& path, const FoundFileVisitor& found, WalkedFolders& walked);
bool WalkFiles(const std::wstring& path, const FoundFileVisitor& found);

// `path` without the separators it ends with; the root stays "/".
std::wstring StripTrailingSeparators(std::wstring path);

// Bytes this user may still write on the file system of an absolute path, measured at its
// nearest existing ancestor; 0 for a relative or empty path or when the query fails.
uint64_t GetDiskFreeBytes(std::wstring path);

// Drives of a mount table ("/proc/self/mounts" text) in mount order: each mount point ends in
// '/', with its drive type. Pseudo file systems are left out; a mount point mounted again
// counts once, with the type of its last mount. `isRemovable` answers for a block device
// ("/dev/sdb1") whether its disk is removable.
std::vector<std::pair<std::wstring, int>> ParseMountTable(const std::string& mounts,
                                                          const std::function<bool(const std::string&)>& isRemovable);
// True when the disk of the block device (a partition's parent disk) says removable in sysfs.
bool IsRemovableBlockDevice(const std::string& device);
// Appends each mounted folder under its drive type and again under kAllDrives.
void GetDrivesByType(std::map<int, std::vector<std::wstring>>& drives);

// Deletes a folder with everything in it, or a single file; links are removed, never followed.
// False when the path is missing, is the file-system root, or anything could not be deleted.
bool DeleteFolder(SStringW path);

// Deletes the files directly in the folder whose names begin with "magick-" (case-sensitive);
// folders and sub-folders stay. An empty folder text does nothing.
void DeleteMagickTempFiles(std::wstring folder);

// Opens the folder holding the file in the file manager. No Linux file manager selects a file
// through the desktop's opener, so the folder opens without a selection.
void ShowFileInExplorer(HWND owner, SStringW path);
// Opens the folder in the file manager; a missing folder is created instead (and not opened);
// when that fails the user is told in a tip box.
void OpenFolderInExplorer(HWND owner, SStringW folder);
