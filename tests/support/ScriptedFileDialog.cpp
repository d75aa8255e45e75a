/*
 * Swaps the class factory of CLSID_FileOpenDialog, so that code creating the dialog gets an object
 * driven by a FileDialogScript. Show runs the script's callback and then settles the outcome, and
 * GetResults refuses until a Show has been accepted. The fixture and its dialogs share one script,
 * so the records remain after a dialog is released.
 */
#include "ScriptedFileDialog.h"

#include "ComObject.h"

namespace testing_support {

namespace {

class CScriptedFileDialog : public win32::TComObject<IFileOpenDialog> {
public:
    explicit CScriptedFileDialog(std::shared_ptr<FileDialogScript> script) : m_script(std::move(script)) {
        ++m_script->created;
        m_script->options = m_script->defaults;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryFor(riid, ppv, {IID_IFileOpenDialog}); }

    HRESULT Show(HWND owner) override {
        // Refuses a nested Show, for example one made from whileShown.
        if (m_showing) return E_UNEXPECTED;
        ++m_script->shown;
        m_script->owner = owner;
        m_showing = true;
        // Drops the result of a Close from an earlier Show, which would otherwise be returned
        // again.
        m_closed.reset();
        if (m_script->whileShown) m_script->whileShown(this);
        m_showing = false;
        // A Close made by the callback wins over the script's cancel flag: Close(S_OK) returns
        // S_OK even with cancel set.
        if (m_closed) return *m_closed;
        m_chosen = !m_script->cancel;
        return m_chosen ? S_OK : HRESULT_FROM_WIN32_CANCELLED;
    }
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override {
        // A count of 0 with a null pointer is accepted and still sets fileTypesSet, so a test can
        // tell an empty list from no call.
        if (count > 0 && types == nullptr) return E_INVALIDARG;
        m_script->fileTypesSet = true;
        m_script->fileTypes.clear();
        for (UINT i = 0; i < count; ++i) m_script->fileTypes.emplace_back(types[i].pszName, types[i].pszSpec);
        return S_OK;
    }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override {
        m_script->options = options;
        return S_OK;
    }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        if (options == nullptr) return E_POINTER;
        *options = m_script->options;
        return S_OK;
    }
    HRESULT SetFolder(IShellItem* folder) override {
        if (folder == nullptr) return E_INVALIDARG;
        LPWSTR name = nullptr;
        if (FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, &name))) return E_INVALIDARG;
        m_script->folder = name;
        CoTaskMemFree(name);
        return S_OK;
    }
    HRESULT Close(HRESULT hr) override {
        if (!m_showing) return E_UNEXPECTED;
        m_closed = hr;
        m_script->closedWith = hr;
        return S_OK;
    }
    HRESULT GetResults(IShellItemArray** items) override {
        if (items == nullptr) return E_POINTER;
        *items = nullptr;
        if (!m_chosen) return E_UNEXPECTED;
        *items = win32::CreateShellItemArray(m_script->paths);
        return S_OK;
    }

private:
    std::shared_ptr<FileDialogScript> m_script;
    bool m_showing = false;
    bool m_chosen = false;
    std::optional<HRESULT> m_closed;
};

}  // namespace

ScopedScriptedFileDialog::ScopedScriptedFileDialog(bool creatable) {
    win32::ComClassFactory factory = [] { return static_cast<IUnknown*>(nullptr); };
    if (creatable) {
        // The lambda holds its own reference to the script, so a dialog that outlives the fixture
        // still has a valid one.
        factory = [script = m_script]() -> IUnknown* { return new CScriptedFileDialog(script); };
    }
    // Keeps the replaced factory for the destructor, so nested fixtures must end in reverse order.
    m_previous = win32::SetComClassFactory(CLSID_FileOpenDialog, std::move(factory));
}

ScopedScriptedFileDialog::~ScopedScriptedFileDialog() {
    win32::SetComClassFactory(CLSID_FileOpenDialog, std::move(m_previous));
}

}  // namespace testing_support
