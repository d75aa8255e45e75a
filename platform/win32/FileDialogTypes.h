#pragma once
// Types the common file dialog takes from its callers.

#include "WinTypes.h"

// One line of a file dialog's type list: the shown name and its ";"-joined patterns.
// Both point into strings the caller keeps alive while the dialog uses them.
struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};
