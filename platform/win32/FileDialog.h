#pragma once
// The open-file dialog as the program drives it: options, start folder, file types, a modal
// show over an owner, the chosen items, and closing it from outside. CLSID_FileOpenDialog has
// no built-in class: the kit installs one when it has a display, tests install scripted ones.

#include "ComApi.h"
#include "FileDialogTypes.h"
#include "ShellItem.h"

// What Show answers when the user cancelled: HRESULT_FROM_WIN32(ERROR_CANCELLED).
constexpr HRESULT HRESULT_FROM_WIN32_CANCELLED = static_cast<HRESULT>(0x800704C7);

// {DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7}
inline constexpr CLSID CLSID_FileOpenDialog{0xDC1C5A9C, 0xE88A, 0x4dde, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
// {d57c7288-d4ad-4768-be02-9d969532d960}
inline constexpr IID IID_IFileOpenDialog{0xd57c7288, 0xd4ad, 0x4768, {0xbe, 0x02, 0x9d, 0x96, 0x95, 0x32, 0xd9, 0x60}};

struct IModalWindow : IUnknown {
    // Runs until the user chooses (S_OK), cancels (HRESULT_FROM_WIN32_CANCELLED) or Close ends
    // it (the code given to Close). The rest of the program keeps dispatching meanwhile.
    virtual HRESULT Show(HWND owner) = 0;

protected:
    ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
    // The type list, copied; `count` 0: all files.
    virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
    virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
    virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
    // The folder the dialog opens in.
    virtual HRESULT SetFolder(IShellItem* folder) = 0;
    // Ends a running Show with `hr`; not shown: E_UNEXPECTED.
    virtual HRESULT Close(HRESULT hr) = 0;

protected:
    ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog {
    // The chosen items after a Show that answered S_OK, in the dialog's order; otherwise
    // E_UNEXPECTED and null.
    virtual HRESULT GetResults(IShellItemArray** items) = 0;

protected:
    ~IFileOpenDialog() = default;
};
