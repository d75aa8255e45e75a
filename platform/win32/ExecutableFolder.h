#pragma once
// The folder of the running executable (/proc/self/exe), where the program's helpers lie.

#include <string>

namespace win32 {

// The folder with its trailing '/'; empty when /proc cannot tell.
std::string ExecutableFolder();

}  // namespace win32
