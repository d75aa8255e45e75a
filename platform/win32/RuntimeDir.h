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
// and closed to group and others; else /tmp/pellora-runtime-<uid>, created with mode 0700 when
// missing and checked the same way. Empty, with the last error set, when neither passes.
std::string RuntimeDir();

}  // namespace win32
