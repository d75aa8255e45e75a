#pragma once
// A scripted CLSID_FileOpenDialog for headless tests: it answers what the script says and
// records what it was told (options, file types, folder, owner, closing).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ComApi.h"
#include "FileDialog.h"

namespace testing_support {

struct FileDialogScript {
    // --- the answer ---
    // The dialog's own options before the caller adds any.
    FILEOPENDIALOGOPTIONS defaults = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    bool cancel = false;
    // The chosen items in order; an empty path is an item without a file-system path.
    std::vector<std::wstring> paths;
    // Runs inside Show, as the user would act while the dialog is up.
    std::function<void(IFileOpenDialog*)> whileShown;

    // --- what the dialog saw ---
    int created = 0;
    int shown = 0;
    FILEOPENDIALOGOPTIONS options = 0;
    std::optional<std::wstring> folder;
    std::vector<std::pair<std::wstring, std::wstring>> fileTypes;
    bool fileTypesSet = false;
    HWND owner = nullptr;
    std::optional<HRESULT> closedWith;
};

// Installs the scripted dialog (or, with `creatable` false, a class that makes nothing) for its
// lifetime; what was installed before comes back afterwards.
class ScopedScriptedFileDialog {
public:
    explicit ScopedScriptedFileDialog(bool creatable = true);
    ~ScopedScriptedFileDialog();
    ScopedScriptedFileDialog(const ScopedScriptedFileDialog&) = delete;
    ScopedScriptedFileDialog& operator=(const ScopedScriptedFileDialog&) = delete;

    FileDialogScript& script() const { return *m_script; }

private:
    std::shared_ptr<FileDialogScript> m_script = std::make_shared<FileDialogScript>();
    win32::ComClassFactory m_previous;
};

}  // namespace testing_support
