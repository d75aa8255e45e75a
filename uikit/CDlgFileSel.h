#pragma once
// The program's file and folder picker: options, start folder and file types for the system's
// open dialog, shown modally on the modal stack; the chosen paths stay readable afterwards.
// Made on the caller's stack; UI thread only.

#include <string>
#include <utility>
#include <vector>

#include "FileDialog.h"
#include "IDlgRecall.h"

class CDlgFileSel : public IDlgRecall {
public:
    CDlgFileSel() = default;
    ~CDlgFileSel() = default;
    // On the modal stack by address while shown.
    CDlgFileSel(const CDlgFileSel&) = delete;
    CDlgFileSel& operator=(const CDlgFileSel&) = delete;

    // Appends a copy of {name, patterns} ("*.jpg;*.jpeg"); an empty or null pattern list adds
    // nothing. Returns the object for chaining.
    CDlgFileSel& AddFilter(LPCWSTR name, LPCWSTR patterns);
    // Shows the dialog over `owner`: 100 when cancelled, recalled or the dialog could not be
    // made, 101 when at least one path was chosen, 102 when the dialog chose but gave no path.
    int DoModal(HWND owner);

    // Closes an open dialog with 100; returns 100 in any case.
    int Recall() override;
    // The file dialog has no window of ours: the stack never makes it an owner.
    HWND GetHwnd() const override { return nullptr; }
    // Open while its dialog is shown, so that the stack's recall ends that dialog's loop too.
    bool IsOpen() const override { return m_pDialog != nullptr; }

    // Bits added to the dialog's own options.
    void SetOptions(FILEOPENDIALOGOPTIONS options) { m_options = options; }
    void SetNameForm(SIGDN form) { m_nameForm = form; }
    // Empty: the dialog's own start place.
    void SetStartFolder(const std::wstring& folder) { m_startFolder = folder; }
    // The paths of the last DoModal, in the dialog's order.
    const std::vector<std::wstring>& GetResults() const { return m_results; }

private:
    // Each chosen item's name in the set form, in order.
    void ReadResults(IShellItemArray* items);

    std::vector<std::wstring> m_results;
    std::vector<std::pair<std::wstring, std::wstring>> m_filters;
    std::wstring m_startFolder;
    FILEOPENDIALOGOPTIONS m_options = 0;
    SIGDN m_nameForm = SIGDN_FILESYSPATH;
    // Borrowed from DoModal while it runs; null otherwise.
    IFileOpenDialog* m_pDialog = nullptr;
    bool m_bRecalled = false;
};
