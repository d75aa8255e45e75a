#include "SGtkFileDialog.h"

#include <gtk/gtk.h>

#include <memory>

#include "SMessageLoop.h"
#include "SNativeChildLayer.h"
#include "SOpenPopups.h"
#include "Utf.h"

namespace SOUI {

namespace {

struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using ScopedWidget = std::unique_ptr<GtkWidget, WidgetDestroyer>;

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};

// GTK's own translations, so the chooser speaks the desktop's language.
const char* GtkText(const char* text) { return g_dgettext("gtk30", text); }

// What the chooser answered, and the loop to end when it does.
struct ResponseWait {
    SMessageLoop* loop = nullptr;
    bool answered = false;
    gint response = GTK_RESPONSE_NONE;
};

void OnResponse(GtkDialog* /*dialog*/, gint response, gpointer data) {
    auto* wait = static_cast<ResponseWait*>(data);
    wait->answered = true;
    wait->response = response;
    wait->loop->Quit();
}

void AddFileTypes(GtkFileChooser* chooser, const std::vector<std::pair<std::wstring, std::wstring>>& types) {
    for (const auto& [name, patterns] : types) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, win32::EncodeUtf8(name).c_str());
        std::wstring::size_type start = 0;
        while (start <= patterns.size()) {
            std::wstring::size_type end = patterns.find(L';', start);
            if (end == std::wstring::npos) end = patterns.size();
            std::wstring pattern = patterns.substr(start, end - start);
            pattern.erase(0, pattern.find_first_not_of(L' '));
            pattern.erase(pattern.find_last_not_of(L' ') + 1);
            if (!pattern.empty()) gtk_file_filter_add_pattern(filter, SGtkFileDialog::CaseFoldPattern(pattern).c_str());
            start = end + 1;
        }
        // The chooser takes the floating reference.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// The chosen files' paths in the chooser's order; a file without a local path gives "".
std::vector<std::wstring> ChosenPaths(GtkFileChooser* chooser) {
    std::vector<std::wstring> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* it = files; it != nullptr; it = it->next) {
        std::unique_ptr<gchar, GFreeDeleter> path(g_file_get_path(G_FILE(it->data)));
        paths.push_back(path ? win32::PathFromNative(path.get()) : std::wstring());
    }
    g_slist_free_full(files, g_object_unref);
    return paths;
}

}  // namespace

void SGtkFileDialog::Install() {
    win32::SetComClassFactory(CLSID_FileOpenDialog, []() -> IUnknown* { return new SGtkFileDialog(); });
}

HRESULT SGtkFileDialog::QueryInterface(REFIID riid, void** ppv) { return QueryFor(riid, ppv, {IID_IFileOpenDialog}); }

std::string SGtkFileDialog::CaseFoldPattern(const std::wstring& pattern) {
    if (pattern.find(L'[') != std::wstring::npos) return win32::EncodeUtf8(pattern);
    std::wstring folded;
    for (const wchar_t c : pattern) {
        // GLib's case tables, whatever the process locale is.
        const auto lower = static_cast<wchar_t>(g_unichar_tolower(static_cast<gunichar>(c)));
        const auto upper = static_cast<wchar_t>(g_unichar_toupper(static_cast<gunichar>(c)));
        if (lower == upper) {
            folded += c;
            continue;
        }
        folded += L'[';
        folded += lower;
        folded += upper;
        folded += L']';
    }
    return win32::EncodeUtf8(folded);
}

HRESULT SGtkFileDialog::Show(HWND owner) {
    if (m_loop != nullptr) return E_UNEXPECTED;
    // A menu or drop-down left open would keep the pointer and keys from the chooser.
    SOpenPopups::CancelAll();
    m_chosen = false;
    m_chosenPaths.clear();

    const bool folders = (m_options & FOS_PICKFOLDERS) != 0;
    GtkWindow* parent = GetHostGtkWindow(owner);
    ScopedWidget dialog(gtk_file_chooser_dialog_new(
        GtkText(folders ? "Select a folder" : "Select a File"), parent,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, GtkText("_Cancel"),
        GTK_RESPONSE_CANCEL, GtkText(folders ? "_Select" : "_Open"), GTK_RESPONSE_ACCEPT, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, (m_options & FOS_ALLOWMULTISELECT) ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(chooser, (m_options & FOS_FORCEFILESYSTEM) ? TRUE : FALSE);
    const bool atFolder =
        !m_folder.empty() && gtk_file_chooser_set_current_folder(chooser, win32::PathToNative(m_folder).c_str());
    // Without a folder GTK's folder chooser opens in "Recent", where no folder can be chosen or
    // typed: it opens in the home folder instead, as Windows' opens in a real folder.
    if (!atFolder && folders) gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    // Folder picking shows every folder: name patterns are for files.
    if (!folders) AddFileTypes(chooser, m_fileTypes);

    SMessageLoop loop;
    ResponseWait wait;
    wait.loop = &loop;
    g_signal_connect(dialog.get(), "response", G_CALLBACK(OnResponse), &wait);
    // The dialog answers a delete (Escape, the window manager's close) with a response, then
    // lets GTK destroy it; the holder above destroys it, once, whichever way it closed.
    g_signal_connect(dialog.get(), "delete-event", G_CALLBACK(gtk_true), nullptr);
    m_loop = &loop;
    m_showResult = HRESULT_FROM_WIN32_CANCELLED;
    gtk_window_present(GTK_WINDOW(dialog.get()));
    loop.Run();
    m_loop = nullptr;
    g_signal_handlers_disconnect_by_data(dialog.get(), &wait);

    // Closed from outside: m_showResult holds Close's code. A quit of the program's loop ends
    // the wait unanswered, which counts as a cancel.
    if (!wait.answered) return m_showResult;
    if (wait.response != GTK_RESPONSE_ACCEPT && wait.response != GTK_RESPONSE_OK) return HRESULT_FROM_WIN32_CANCELLED;
    m_chosen = true;
    m_chosenPaths = ChosenPaths(chooser);
    return S_OK;
}

HRESULT SGtkFileDialog::SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) {
    if (count > 0 && types == nullptr) return E_INVALIDARG;
    m_fileTypes.clear();
    for (UINT i = 0; i < count; ++i) {
        m_fileTypes.emplace_back(types[i].pszName != nullptr ? types[i].pszName : L"",
                                 types[i].pszSpec != nullptr ? types[i].pszSpec : L"");
    }
    return S_OK;
}

HRESULT SGtkFileDialog::SetOptions(FILEOPENDIALOGOPTIONS options) {
    m_options = options;
    return S_OK;
}

HRESULT SGtkFileDialog::GetOptions(FILEOPENDIALOGOPTIONS* options) {
    if (options == nullptr) return E_POINTER;
    *options = m_options;
    return S_OK;
}

HRESULT SGtkFileDialog::SetFolder(IShellItem* folder) {
    if (folder == nullptr) return E_INVALIDARG;
    LPWSTR name = nullptr;
    const HRESULT hr = folder->GetDisplayName(SIGDN_FILESYSPATH, &name);
    if (FAILED(hr)) return hr;
    m_folder = name;
    CoTaskMemFree(name);
    return S_OK;
}

HRESULT SGtkFileDialog::Close(HRESULT hr) {
    if (m_loop == nullptr) return E_UNEXPECTED;
    m_showResult = hr;
    m_loop->Quit();
    return S_OK;
}

HRESULT SGtkFileDialog::GetResults(IShellItemArray** items) {
    if (items == nullptr) return E_POINTER;
    *items = nullptr;
    if (!m_chosen) return E_UNEXPECTED;
    *items = win32::CreateShellItemArray(m_chosenPaths);
    return S_OK;
}

}  // namespace SOUI
