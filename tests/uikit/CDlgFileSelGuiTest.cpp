/*
 * Drives the real GTK file chooser behind CDlgFileSel on a live display and checks the result
 * codes, paths and clean-up. DoModal blocks until the chooser closes, so each test first makes a
 * ChooserDriver, whose GLib timer fires inside the dialog's own loop and plays the user. What can
 * be seen only while the chooser is up is stored in local variables there and checked after
 * DoModal returns. The fixture supplies an owner window and a temporary folder of files, and skips
 * the tests when there is no display.
 */
#include "CDlgFileSel.h"
#include "TestOutput.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CDlgModalStack.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "Screen.h"
#include "TempDir.h"
#include "TestWindow.h"
#include "Utf.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using testing_support::PumpUntil;

namespace {

const char kLayout[] =
    "<SOUI name='owner' width='400' height='300' title='owner'><root colorBkgnd='#FFFFFF'/></SOUI>";

constexpr UINT kPing = WM_USER + 7;

// The chooser the dialog put on the display, once it is shown.
GtkWidget* ShownChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it != nullptr; it = it->next) {
        auto* widget = static_cast<GtkWidget*>(it->data);
        // The mapped check keeps out a chooser that exists but is not on the screen yet, or no
        // longer.
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = widget;
    }
    // Only the list is freed; the widgets in it still belong to GTK.
    g_list_free(windows);
    return found;
}

// Plays the user while the chooser runs: each 100 ms tick calls `step` with the shown chooser
// until it answers true. After 20 s it cancels the chooser so a failing test cannot hang.
// The chooser loads its folder after it shows, and a load that ends after a selection was asked
// for can drop it (seen on a busy machine): ask again until it holds. Always false: not done yet.
bool SelectAgain(GtkWidget* chooser, const std::string& target) {
    // Called anew from each tick while the selection does not match; the caller passes the false
    // on to the driver, which then keeps ticking.
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), target.c_str());
    return false;
}

// Must be made before DoModal, which blocks, and must live until it returns. A step that answers
// true is not called again. Copying is off because the timer holds a raw pointer to this object.
class ChooserDriver {
public:
    using Step = std::function<bool(GtkWidget* chooser)>;
    explicit ChooserDriver(Step step) : m_step(std::move(step)) { m_source = g_timeout_add(100, &ChooserDriver::Tick, this); }
    // A timer still pending here would later tick into a destroyed object. This happens when a
    // step never answered true, for instance when DoModal returned first.
    ~ChooserDriver() {
        if (m_source != 0) g_source_remove(m_source);
    }
    ChooserDriver(const ChooserDriver&) = delete;
    ChooserDriver& operator=(const ChooserDriver&) = delete;
    bool TimedOut() const { return m_timedOut; }

private:
    static gboolean Tick(gpointer self) {
        auto* driver = static_cast<ChooserDriver*>(self);
        GtkWidget* chooser = ShownChooser();
        // Ticks count even while no chooser is shown, so the limit also covers the wait for it:
        // 200 ticks of 100 ms are 20 s, and tick 201 gives up.
        if (++driver->m_ticks > 200) {
            driver->m_timedOut = true;
            if (chooser != nullptr) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        } else if (chooser == nullptr || !driver->m_step(chooser)) {
            return G_SOURCE_CONTINUE;
        }
        // Returning G_SOURCE_REMOVE makes GLib destroy the timer, so its id is cleared first;
        // otherwise the destructor would remove a source that is already gone.
        driver->m_source = 0;
        return G_SOURCE_REMOVE;
    }

    Step m_step;
    guint m_source = 0;
    int m_ticks = 0;
    bool m_timedOut = false;
};

bool SelectionIs(GtkWidget* chooser, const std::string& path) {
    // The name is a fresh copy to be freed, or null when nothing is selected; g_free accepts null.
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool same = selected != nullptr && path == selected;
    g_free(selected);
    return same;
}

// Asks the filter now in force about a display name alone, so no such file needs to exist. Without
// a filter the answer is false, which would satisfy the "hides text" check by itself; the "folds
// case" check beside it fails then.
bool FilterAccepts(GtkWidget* chooser, const char* name) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    if (filter == nullptr) return false;
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info) == TRUE;
}

// Reads the pixels of the shown window, so it must run before the response that closes the
// chooser.
bool SaveScreenshot(GtkWidget* chooser, const std::string& file) {
    GdkWindow* window = gtk_widget_get_window(chooser);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
    if (shot == nullptr) return false;
    const std::string png = testing_support::TestOutputPath(file).string();
    const gboolean saved = gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved == TRUE;
}

class CDlgFileSelGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chooser saves its view settings; keep them out of the desktop's.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        CDlgModalStack::ResetForTesting();
        m_kit.AddXml("layout", "owner", kLayout);
        ASSERT_NE(m_host.Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
        m_host.ShowWindow(SW_SHOW);
        // The owner has to be laid out before a test opens a chooser over it.
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_host); }));
        m_files.WriteFile("a.jpg", "jpeg");
        m_files.WriteFile("C.JPG", "jpeg");
        m_files.WriteFile("notes.txt", "text");
        m_files.WriteFile("sub/inner.jpg", "jpeg");
    }
    void TearDown() override {
        // After a skip or a failed Create there is no window to destroy.
        if (m_host.IsWindow()) m_host.DestroyWindow();
        CDlgModalStack::ResetForTesting();
        // The class factories and the screen are process-wide, so they are put back for the tests
        // that follow.
        win32::ResetComClassFactoriesForTesting();
        win32::SetScreen(nullptr);
    }

    GtkWindow* OwnerGtkWindow() const {
        return dynamic_cast<SOUI::SGtkPresenter*>(m_host.GetPresenter())->GetGtkWindow();
    }
    std::string Native(const char* relative) const { return (m_files.path() / relative).string(); }

    // Declared first, so the kit is built before the host window and destroyed after it.
    uikit_testing::KitTestApp m_kit;
    SOUI::SHostWnd m_host{L"LAYOUT:owner"};
    testing_support::TempDir m_files;
};

}  // namespace

TEST_F(CDlgFileSelGuiTest, AFileChosenInTheRealChooserComesBackWith101) {
    int pings = 0;
    // Counts the pings posted while the chooser is up; a count above zero shows that the dialog's
    // loop also delivers messages to other windows.
    testing_support::TestWindow listener([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == kPing) ++pings;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    });
    const std::string target = Native("a.jpg");
    bool transientForOwner = false;
    bool filterFoldsCase = false;
    bool filterHidesText = false;
    bool onStack = false;
    bool shot = false;
    // Stage 0 runs once: it records the facts, posts the ping and asks for the file. Stage 1
    // repeats until the ping has arrived and the selection holds, and only then accepts.
    int stage = 0;
    ChooserDriver driver([&](GtkWidget* chooser) {
        switch (stage) {
            case 0:
                transientForOwner = gtk_window_get_transient_for(GTK_WINDOW(chooser)) == OwnerGtkWindow();
                filterFoldsCase = FilterAccepts(chooser, "C.JPG");
                filterHidesText = !FilterAccepts(chooser, "notes.txt");
                onStack = CDlgModalStack::Instance().GetDialogs().size() == 1;
                // The program's own messages keep flowing while the chooser is up.
                PostMessageW(listener.Handle(), kPing, 0, 0);
                gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), target.c_str());
                stage = 1;
                return false;
            case 1:
                // No accept before the ping is handled: DoModal would return and the test could
                // not tell whether messages flowed during the chooser.
                if (pings == 0) return false;
                if (!SelectionIs(chooser, target)) return SelectAgain(chooser, target);
                shot = SaveScreenshot(chooser, "file-chooser.png");
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                return true;
        }
        return true;
    });

    CDlgFileSel dlg;
    dlg.SetOptions(FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST);
    dlg.SetStartFolder(win32::PathFromNative(m_files.path().string()));
    // The second filter would let notes.txt through, so the hidden-text check also shows that the
    // first filter added is the active one at the start.
    dlg.AddFilter(L"图片", L"*.jpg;*.jpeg").AddFilter(L"全部", L"*.*");
    EXPECT_EQ(dlg.DoModal(m_host.GetHwnd()), 101);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(dlg.GetResults(), std::vector<std::wstring>{win32::PathFromNative(target)});
    EXPECT_TRUE(transientForOwner);
    EXPECT_TRUE(filterFoldsCase);
    EXPECT_TRUE(filterHidesText);
    EXPECT_TRUE(onStack);
    EXPECT_TRUE(shot);
    EXPECT_TRUE(CDlgModalStack::Instance().IsEmpty());
    // The chooser must be off the screen by the time DoModal returns.
    EXPECT_EQ(ShownChooser(), nullptr);
}

TEST_F(CDlgFileSelGuiTest, AFolderChosenInTheRealChooserComesBackWithoutATrailingSeparator) {
    const std::string target = Native("sub");
    ChooserDriver driver([&](GtkWidget* chooser) {
        if (!SelectionIs(chooser, target)) return SelectAgain(chooser, target);
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        return true;
    });
    CDlgFileSel dlg;
    // 4200 is 0x1068, which contains FOS_PICKFOLDERS (0x20), so the chooser picks a folder.
    dlg.SetOptions(4200);
    dlg.SetStartFolder(win32::PathFromNative(m_files.path().string()));
    EXPECT_EQ(dlg.DoModal(m_host.GetHwnd()), 101);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(dlg.GetResults(), std::vector<std::wstring>{win32::PathFromNative(target)});
}

TEST_F(CDlgFileSelGuiTest, RecallClosesTheRealChooserWith100) {
    CDlgFileSel dlg;
    // Recall is called from inside the dialog's own loop, as other code would do it while DoModal
    // is blocked. An answer other than 100 would be tried again on the next tick until the
    // timeout.
    ChooserDriver driver([&](GtkWidget*) { return dlg.Recall() == 100; });
    dlg.SetStartFolder(win32::PathFromNative(m_files.path().string()));
    EXPECT_EQ(dlg.DoModal(m_host.GetHwnd()), 100);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(dlg.GetResults().empty());
    EXPECT_EQ(ShownChooser(), nullptr);
}

TEST_F(CDlgFileSelGuiTest, CancellingTheRealChooserGives100) {
    ChooserDriver driver([&](GtkWidget* chooser) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return true;
    });
    CDlgFileSel dlg;
    // Shown without an owner, so this also covers a null parent window.
    EXPECT_EQ(dlg.DoModal(nullptr), 100);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(dlg.GetResults().empty());
}

// Counts GLib's warnings and criticals (a widget destroyed twice gives both) while it lives.
class ScopedWarningCount {
public:
    // The handler in place before is kept and put back by the destructor, so objects of this class
    // must end in the reverse order of their making.
    ScopedWarningCount() : m_previous(g_log_set_default_handler(&ScopedWarningCount::Handle, this)) {}
    ~ScopedWarningCount() { g_log_set_default_handler(m_previous, nullptr); }
    ScopedWarningCount(const ScopedWarningCount&) = delete;
    ScopedWarningCount& operator=(const ScopedWarningCount&) = delete;
    const std::string& Text() const { return m_text; }

private:
    static void Handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
        if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
            static_cast<ScopedWarningCount*>(self)->m_text += std::string(domain != nullptr ? domain : "") + ": " +
                                                               (message != nullptr ? message : "") + "\n";
        }
        // The message is passed on as well, so it still shows in the test's output.
        g_log_default_handler(domain, level, message, nullptr);
    }
    GLogFunc m_previous;
    std::string m_text;
};

// A synthetic GDK delete event on `chooser`, as a window manager's close delivers it.
void DeliverDelete(GtkWidget* chooser) {
    GdkEvent* del = gdk_event_new(GDK_DELETE);
    // The event owns a reference to its window and gdk_event_free drops it, so one is taken here;
    // otherwise the chooser's window would lose a reference it still needs.
    del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(chooser)));
    del->any.send_event = TRUE;
    gtk_main_do_event(del);
    gdk_event_free(del);
}

TEST_F(CDlgFileSelGuiTest, EachWayOfClosingTheChooserGives100AndDestroysItOnce) {
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing; DeliverDelete fits
        // the same type.
        void (*close)(GtkWidget* chooser);
    } kWays[] = {
        {"cancel button", [](GtkWidget* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL); }},
        // What Escape's key binding runs.
        {"Escape", [](GtkWidget* c) { g_signal_emit_by_name(c, "close"); }},
        {"window manager", DeliverDelete},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        // Made anew for each way and before the chooser, so it catches what GLib reports while the
        // chooser is built, closed and destroyed.
        const ScopedWarningCount warnings;
        ChooserDriver driver([&](GtkWidget* chooser) {
            way.close(chooser);
            return true;
        });
        CDlgFileSel dlg;
        EXPECT_EQ(dlg.DoModal(m_host.GetHwnd()), 100);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(warnings.Text(), "");
        EXPECT_EQ(ShownChooser(), nullptr);
    }
}

TEST_F(CDlgFileSelGuiTest, TheFolderChooserOpensAtItsStartFolderElseAtHomeAndTakesTheFolderItShows) {
    const std::string home = g_get_home_dir();
    const struct {
        std::string start;  // empty: none
        std::string want;
    } kCases[] = {
        {Native("sub"), Native("sub")},
        {Native("gone"), home},  // not there: the wrapper sets no folder
        {"", home},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        std::string shown;
        int waited = 0;
        int afterChoice = 0;
        // Works in three phases: wait up to 30 ticks (about 3 s) for a folder to show, accept
        // once, then watch whether the chooser goes away. If it never shows a folder, `shown`
        // stays empty and the comparison below fails.
        ChooserDriver driver([&](GtkWidget* chooser) {
            // Set to 1 on accepting, this counts up on each tick that still finds the chooser. At
            // 30 it cancels, so a refused choice ends with 100 and fails the test early, not after
            // the driver's 20 s.
            if (afterChoice > 0) {
                // Still up: the chooser refused the choice ("Recent" takes none).
                if (++afterChoice < 30) return false;
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                return true;
            }
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
            if (folder != nullptr) shown = folder;
            g_free(folder);
            // A chooser that shows no folder (its "Recent" view) stays so.
            if (shown.empty() && ++waited < 30) return false;
            // Choosing with nothing selected takes the folder shown.
            afterChoice = 1;
            // False is returned on purpose after accepting, to keep the timer watching. When the
            // choice is taken, DoModal returns and the driver's destructor removes the timer.
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            return false;
        });
        CDlgFileSel dlg;
        dlg.SetOptions(4200);
        dlg.SetStartFolder(win32::PathFromNative(c.start));
        EXPECT_EQ(dlg.DoModal(m_host.GetHwnd()), 101);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(shown, c.want);
        EXPECT_EQ(dlg.GetResults(), std::vector<std::wstring>{win32::PathFromNative(c.want)});
    }
}
