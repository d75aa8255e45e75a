/*
 * Finds the home and data folders, accepting only paths that start with a slash.
 */
#include "DataHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace win32 {

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return std::string();
}

std::string DataHome() {
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v == '/') return v;
    const std::string home = HomeDir();
    // Without a home the result stays empty; appending anyway would point at /.local/share under
    // the root.
    return home.empty() ? std::string() : home + "/.local/share";
}

}  // namespace win32
