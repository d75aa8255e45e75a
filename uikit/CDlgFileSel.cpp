/*
 * Shows the system's open dialog and collects the names chosen in it. DoModal builds a new COM
 * dialog for each show, so COM must be initialised on the calling thread. Show runs its own
 * message loop, during which Recall can arrive through the modal stack; it sets a flag and closes
 * the dialog, and DoModal then ignores any choice.
 */
#include "CDlgFileSel.h"

#include "CDlgModalStack.h"
#include "ComObject.h"
#include "PathSep.h"

namespace {

constexpr int kCancelled = 100;
constexpr int kChosen = 101;
constexpr int kChosenNoPath = 102;

// A chosen folder loses one trailing separator, except the root, which is nothing without it.
void StripFolderSeparator(std::wstring& folder) {
    // Only one separator goes: of two at the end one stays, and a lone separator has size 1 and is
    // kept.
    if (folder.size() > 1 && folder.back() == kPathSep) folder.pop_back();
}

}  // namespace

CDlgFileSel& CDlgFileSel::AddFilter(LPCWSTR name, LPCWSTR patterns) {
    if (patterns == nullptr || patterns[0] == L'\0') return *this;
    m_filters.emplace_back(name != nullptr ? name : L"", patterns);
    return *this;
}

int CDlgFileSel::DoModal(HWND owner) {
    // One dialog per object at a time: a second show from inside the first changes nothing.
    if (m_pDialog != nullptr) return kCancelled;
    // Emptied up front, so a cancelled show does not leave the previous paths readable.
    m_results.clear();
    m_bRecalled = false;

    win32::TComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.PutVoid())) ||
        !dialog) {
        return kCancelled;
    }
    FILEOPENDIALOGOPTIONS current = 0;
    // The dialog's default options are read first, because SetOptions replaces the whole set.
    dialog->GetOptions(&current);
    dialog->SetOptions(current | m_options);
    win32::TComPtr<IShellItem> folder;
    // A start folder that is not there leaves the dialog in its own start place.
    if (!m_startFolder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(m_startFolder.c_str(), nullptr, IID_IShellItem, folder.PutVoid()))) {
        dialog->SetFolder(folder.Get());
    }
    if (!m_filters.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        specs.reserve(m_filters.size());
        // The specs only point into the stored strings, so the loop must bind by reference; copies
        // would be gone before SetFileTypes reads them.
        for (const auto& [name, patterns] : m_filters) specs.push_back({name.c_str(), patterns.c_str()});
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    }

    // Set before the push, since IsOpen and Recall depend on it as soon as the stack knows this
    // object.
    m_pDialog = dialog.Get();
    CDlgModalStack::Instance().Push(this);
    dialog->Show(owner);
    CDlgModalStack::Instance().Pop(this);
    m_pDialog = nullptr;
    if (m_bRecalled) return kCancelled;

    win32::TComPtr<IShellItemArray> items;
    // The result of Show is not needed: a dialog that was cancelled has no results, and this call
    // fails.
    if (FAILED(dialog->GetResults(items.Put())) || !items) return kCancelled;
    ReadResults(items.Get());
    if (m_options & FOS_PICKFOLDERS) {
        for (std::wstring& path : m_results) StripFolderSeparator(path);
    }
    return m_results.empty() ? kChosenNoPath : kChosen;
}

void CDlgFileSel::ReadResults(IShellItemArray* items) {
    DWORD count = 0;
    if (FAILED(items->GetCount(&count))) return;
    for (DWORD i = 0; i < count; ++i) {
        win32::TComPtr<IShellItem> item;
        // An unreadable item is skipped and the others are kept; if none can be read, DoModal
        // answers 102.
        if (FAILED(items->GetItemAt(i, item.Put())) || !item) continue;
        LPWSTR name = nullptr;
        if (FAILED(item->GetDisplayName(m_nameForm, &name)) || name == nullptr) continue;
        m_results.emplace_back(name);
        // The shell allocated the name, and the string has copied it by now.
        CoTaskMemFree(name);
    }
}

int CDlgFileSel::Recall() {
    if (m_pDialog != nullptr) {
        // Set before closing, because DoModal reads the flag as soon as Show returns.
        m_bRecalled = true;
        m_pDialog->Close(kCancelled);
    }
    return kCancelled;
}
