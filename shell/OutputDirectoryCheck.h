#pragma once
// The check a module runs on its output folder before it starts converting: the folder must
// take a new file and its volume must have room; otherwise a product-named folder on the fixed
// drive with the most free space is proposed: in the home folder on the home's drive, on top of
// any other drive, never directly below the file-system root, and only where a file can be made.
// UI thread (the questions are modal there).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IUIShareCustom;

// The drives and free space the check looks at; tests put fake ones in.
struct OutputDiskQueries {
    // Mount points of the local, non-removable block devices ("fixed drives").
    std::function<std::vector<std::wstring>()> fixedDrives;
    // Bytes free for this user on the volume of a path (statvfs); 0 when unknown.
    std::function<uint64_t(const std::wstring&)> freeBytes;
    // The user's home folder; none when unset or empty.
    std::function<std::wstring()> homeFolder;
};
// The machine's own: /proc/self/mounts and statvfs.
const OutputDiskQueries& RealOutputDiskQueries();

// The folder to write to: `folder` unchanged, the replacement the user accepted, or empty text
// when the start is to be abandoned (the user declined, or nothing writable is left after the
// user was told).
std::wstring CheckOutputDirectory(const std::wstring& folder, uint64_t minFreeBytes, const std::wstring& folderName,
                                  IUIShareCustom* ui, const OutputDiskQueries& disks = RealOutputDiskQueries());

// Makes every missing folder along the path; true when the path is a folder afterwards.
bool CreateDirectoryPath(const std::wstring& folder);
