#pragma once
// An open folder listing that closes itself.

#include <dirent.h>

#include <memory>

namespace win32 {

struct DirCloser {
    void operator()(DIR* dir) const {
        if (dir) ::closedir(dir);
    }
};
using ScopedDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace win32
