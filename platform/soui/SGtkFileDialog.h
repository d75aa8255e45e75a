#pragma once
// The open dialog on a display: GTK's file chooser, run modally over the owner's GTK window in
// a nested SMessageLoop, so the program's messages keep being dispatched while it is up.
// Folder picking, multiple choice and the type list map to the chooser's own. UI thread only.

#include <string>
#include <utility>
#include <vector>

#include "ComObject.h"
#include "FileDialog.h"

namespace SOUI {

class SMessageLoop;

class SGtkFileDialog : public win32::TComObject<IFileOpenDialog> {
public:
    // Makes CoCreateInstance(CLSID_FileOpenDialog) answer with this dialog. Start-up, with a
    // display.
    static void Install();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT Show(HWND owner) override;
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override;
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override;
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override;
    HRESULT SetFolder(IShellItem* folder) override;
    HRESULT Close(HRESULT hr) override;
    HRESULT GetResults(IShellItemArray** items) override;

    // One chooser pattern for a dialog pattern: letters match either case, as the system's
    // dialog matches them (a pattern with its own character classes stays as it is).
    static std::string CaseFoldPattern(const std::wstring& pattern);

private:
    FILEOPENDIALOGOPTIONS m_options = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    std::vector<std::pair<std::wstring, std::wstring>> m_fileTypes;
    std::wstring m_folder;
    // The loop Show runs, while it runs.
    SMessageLoop* m_loop = nullptr;
    HRESULT m_showResult = S_OK;
    bool m_chosen = false;
    std::vector<std::wstring> m_chosenPaths;
};

}  // namespace SOUI
