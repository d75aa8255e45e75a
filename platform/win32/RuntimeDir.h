#pragma once
// The per-user folder for sockets and lock files (what Windows keeps in its object namespace:
// named pipes, mutexes). Nobody but the user may enter it, so a socket or lock file there
// cannot be planted or read by another account.

#include <sys/stat.h>

#include <string>

namespace win32 {

// A folder (not a link to one) of this user that group and others can neither enter nor write.
bool IsPrivateFolder(const std::string& path);
// The same test for an entry already opened: this user's, closed to group and others.
bool IsPrivateEntry(const struct stat& st);

// $XDG_RUNTIME_DIR when it is an absolute path to a real folder (no link) owned by this user
// and closed to group and others; else FallbackRuntimeDir("/tmp"). Empty, with the last error
// set, when neither gives a folder.
std::string RuntimeDir();
// In the shared `tempFolder`: pellora-runtime-<uid>, else pellora-runtime-<uid>.1 ... .7 where
// another user's folder, a link or a file holds the name. One of them already private to this
// user wins; else the first that is made so (created 0700, or ours and closed to others).
// Empty, with the last error set, when none can be.
std::string FallbackRuntimeDir(const std::string& tempFolder);
// The shared folder RuntimeDir falls back to.
constexpr const char* kSharedTempFolder = "/tmp";
// The first name FallbackRuntimeDir tries in `tempFolder`, the one the others are named after.
std::string FallbackRuntimeName(const std::string& tempFolder);

}  // namespace win32
