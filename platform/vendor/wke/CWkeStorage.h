#pragma once
// Readies the file the engine keeps cookies in: its folders are made 0700 (only the ones that
// are missing; existing folders keep their mode), the file is made 0600, or narrowed to it.

#include <string>

namespace wke {

// False with `error` naming the failing call.
[[nodiscard]] bool PrepareStorageFile(const std::string& file, std::string* error);
// The same for a folder (local storage): made 0700 with its missing parents.
[[nodiscard]] bool PrepareStorageFolder(const std::string& folder, std::string* error);

}  // namespace wke
