#pragma once
// The user's home and XDG data folders, with nothing but the C++ runtime: the program's launcher
// finds the list files it hands over there.

#include <string>

namespace win32 {

// $HOME when absolute, else the password entry's home; empty when neither is.
std::string HomeDir();

// $XDG_DATA_HOME when absolute (a relative value is ignored, as the XDG rules say), else
// ~/.local/share; empty without a home.
std::string DataHome();

}  // namespace win32
