#pragma once
// Types the common file dialog takes from its callers.

#include "WinTypes.h"

// One line of a file dialog's type list: the shown name and its ";"-joined patterns.
// Both point into strings the caller keeps alive while the dialog uses them.
struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

// Option bits of the open dialog; callers add theirs to the dialog's own.
using FILEOPENDIALOGOPTIONS = DWORD;
constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x8;
constexpr FILEOPENDIALOGOPTIONS FOS_PICKFOLDERS = 0x20;
constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x40;
constexpr FILEOPENDIALOGOPTIONS FOS_ALLOWMULTISELECT = 0x200;
constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x800;
constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x1000;

// The form a chosen item's name is given in.
using SIGDN = DWORD;
constexpr SIGDN SIGDN_FILESYSPATH = 0x80058000;
