// The real program on the desktops users run: no window manager, openbox, mutter on X11 and
// GNOME's Wayland session (mutter nested, with XWayland), each on an X server of its own, with
// real pointer input. In five fresh starts the menu opens under its button and a dialog's mask
// lies over the main window with the dialog centred on it; the main window moves by a drag on
// its caption (its empty middle, its title, left of its logo) and on the bottom part's empty
// middle, the settings dialog by its caption and the about page by the web view's caption band;
// the menu still opens under its button after the window manager moved the window. A box a
// hand-off or a batch's end raises while the menu or a drop-down is open closes the popup, lets
// go of the pointer and keyboard and answers Escape and its close button; a launch handed over
// while a file or folder chooser is open waits until it closes, raising nothing over it, and the
// chooser closes cleanly by Escape or the window manager; an end signal ends the program with a
// chooser open; a question's mask covers exactly the visible part of a window dragged partly
// past the screen's edge; the settings dialog
// has the keyboard each time it opens, and again after the main window was minimised and
// restored. On a laptop's screen under mutter the mask lies over
// the main window restored from its maximised start, and a double click on the caption maximises
// and restores the window, never full-screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <string>

#include "DesktopSession.h"
#include "ListFileLine.h"
#include "LoopbackHttpServer.h"
#include "PdfObjects.h"
#include "ProgramUnderTest.h"
#include "TestOutput.h"

#include <X11/keysym.h>

namespace {

using namespace program_testing;
using testing_support::Desktop;
using testing_support::DesktopSession;
using testing_support::HttpReply;

constexpr int kShadow = 7;
// Client points of the main window at 96 DPI: the menu button's middle, and where its menu opens
// (the button's left, 10 pixels below it).
constexpr int kMenuButtonX = 1072, kMenuButtonY = 27;
constexpr int kMenuX = 1057, kMenuY = 52;
constexpr int kMenuWidth = 120, kMenuHeight = 168;
// The middle of the menu's item `k`: 0 the settings, 4 the about page.
constexpr int MenuItemY(int k) { return 19 + 32 * k; }
constexpr int kStarts = 5;
// The loading box (its layout's size).
constexpr int kLoadingWidth = 392, kLoadingHeight = 80;
// A guard against a hang with room for a busy machine, not a measure of speed.
constexpr int kAnswer = 60;

// The PDF page's choosers and how each is opened (window points of its button or combo).
struct ChooserOpener {
    const char* name;
    int x, y;
    bool custom;  // the output combo: its third item, "自定义目录", opens the folder chooser
};
constexpr ChooserOpener kChoosers[] = {
    {"add files", 76, 120, false},
    {"add folder", 201, 120, false},
    {"output folder", 1015, 273, true},
};


// The about page: a card of 420 x 300.
const char kAboutPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;width:420px;height:300px;"
    "overflow:hidden;background:#eaf3ff;font:16px sans-serif}</style></head><body><h1>about</h1></body></html>";

struct Place {
    int x = 0, y = 0;
    bool operator==(const Place& o) const { return x == o.x && y == o.y; }
};

std::string Text(const Place& p) { return "+" + std::to_string(p.x) + "+" + std::to_string(p.y); }

// Whether another client of `display` can take the pointer and the keyboard now (given back at
// once): no grab of the program's is left.
bool OthersCanGrab(Display* display) {
    const Window root = DefaultRootWindow(display);
    const int pointer =
        XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

// Sends the root window manager message `type` about `window` (as a pager or xdotool does).
void SendToWindowManager(Display* display, Window window, const char* type, long data0, long data1 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = data0;
    e.xclient.data.l[1] = data1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
}

// Whether the window manager says `window` is minimised (its ICCCM WM_STATE is iconic; mutter
// keeps a minimised window mapped).
bool IsMinimised(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                                        &data) == Success &&
                     data != nullptr && count >= 1 && format == 32;
    const bool iconic = got && reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data != nullptr) XFree(data);
    return iconic;
}

// True when `window`'s atom-list property `property` holds `value` (a state, a window type).
bool ListsAtom(Display* display, Window window, const char* property, const char* value) {
    const Atom wanted = XInternAtom(display, value, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 32, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    }
    if (data != nullptr) XFree(data);
    return found;
}

// A one-page PDF.
std::string TinyPdf() {
    return shell_testing::PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// A PDF of 30 pages, each showing one large picture: a second or two of Ghostscript's work.
std::string SlowPdf() {
    constexpr int kSide = 1920, kRunsPerRow = kSide * 3 / 128;
    std::string data;
    for (int y = 0; y < kSide; ++y) {
        for (int r = 0; r < kRunsPerRow; ++r) {
            data.push_back(static_cast<char>(129));  // the next byte 128 times
            data.push_back(static_cast<char>((r * 37 + y * 11) & 0xFF));
        }
    }
    data.push_back(static_cast<char>(128));
    constexpr int kPages = 30;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
                      std::to_string(kSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode" +
                      " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    const std::string draw = "q 200 0 0 200 0 0 cm /Im Do Q";
    objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    std::string kids;
    for (int page = 0; page < kPages; ++page) {
        kids += std::to_string(5 + page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                          "/Resources << /XObject << /Im 3 0 R >> >> >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    return shell_testing::PdfFromObjects(objects);
}

class ProgramDesktopGuiTest : public ProgramFixture, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped()) return;
        const std::string why = m_session.Start();
        ASSERT_TRUE(why.empty()) << why;
        m_server.SetDefaultReply(HttpReply::Answer(200, kAboutPage, {{"Content-Type", "text/html; charset=utf-8"}}));
        const std::string base = m_server.BaseUrl() + "/";
        m_data.WriteFile("ZoVIRAzovezidEr/services.ini",
                         testing_support::Utf16LeFile(L"[BUILD]\r\nAppServiceBase=" +
                                                      std::wstring(base.begin(), base.end()) + L"\r\n"));
    }
    void TearDown() override {
        StopProgram();
        ProgramFixture::TearDown();
    }

    Display* View() const { return m_session.View(); }

    void StartProgram(const std::vector<std::string>& extraEnv = {}) {
        m_stderr = m_runtime.path() / ("stderr-" + std::to_string(++m_starts) + ".txt");
        std::vector<std::string> env = m_session.ProgramEnv();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        Start(env, m_stderr);
    }
    // Hands `file` to the running program for `page` through a list, as a launcher does; true
    // once the second start took it and ended.
    bool HandOff(const std::string& page, const fs::path& file) {
        const std::string name = page + ".lst";
        m_data.WriteFile("ZoVIRAzovezidEr/temp/" + name,
                         shell_testing::ListFileLine(win32::DecodeUtf8(file.string())) + "\r\n");
        pid_t second = Spawn({page, name}, m_session.ProgramEnv());
        const std::optional<int> code = WaitExit(second, 30);
        return code.has_value() && *code == 0;
    }
    // The program started with its debug channel, showing one file on the PDF page, so that a
    // hand-off to another page asks first.
    void StartWithOnePdf(std::optional<Window>& main) {
        StartProgram({"PELLORA_DEBUG=1"});
        main = WaitMain();
        ASSERT_TRUE(main.has_value()) << "no main window on the session's display: " << ReadAll(m_stderr);
        ASSERT_TRUE(HandOff("compresspdf", m_data.WriteFile("in/one.pdf", TinyPdf()))) << ReadAll(m_stderr);
        ASSERT_TRUE(WaitFor([&] { return ReadAll(m_stderr).find("1 taken of 1") != std::string::npos; }, 20))
            << ReadAll(m_stderr);
        ASSERT_TRUE(WaitPictureSettles(View(), *main));
    }
    // The program's shown window that came after `before` and is neither as large as the main
    // window (a mask), nor the menu, nor the loading box that reads a hand-off's list before its
    // question comes: on a busy machine that box stays long enough to be taken for the question,
    // and goes by itself while the question comes where it was not.
    std::optional<Window> WaitBoxAfter(const std::set<Window>& before, int seconds = 15) {
        return WaitWindow(
            [&](Window w, const XWindowAttributes& a) {
                return before.count(w) == 0 && a.width < kMainWidth && !(a.width == kMenuWidth && a.height == kMenuHeight) &&
                       !(a.width == kLoadingWidth && a.height == kLoadingHeight);
            },
            seconds);
    }
    bool Gone(Window w) const { return Shown().count(w) == 0; }
    // What `now` has that `before` lacks, and the reverse: each window's size and title.
    std::string Describe(const std::set<Window>& now, const std::set<Window>& before) const {
        std::string text;
        const auto one = [&](Window w) {
            XWindowAttributes a{};
            XGetWindowAttributes(View(), w, &a);
            return std::to_string(a.width) + "x" + std::to_string(a.height) + " \"" + WindowTitle(View(), w) + "\"";
        };
        for (Window w : now) {
            if (before.count(w) == 0) text += " came: " + one(w) + ";";
        }
        for (Window w : before) {
            if (now.count(w) == 0) text += " went: " + std::to_string(w) + ";";
        }
        return text;
    }
    void StopProgram() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        if (!WaitExit(10)) {
            kill(m_pid, SIGKILL);
            WaitExit(10);
        }
        // Its windows go with it; the next start must not find them.
        WaitFor([&] { return ProgramWindows().empty(); }, 10);
    }

    using WindowTest = std::function<bool(Window, const XWindowAttributes&)>;
    // The program's shown windows (drag-and-drop helpers and other tiny ones left out) that pass
    // `test`, when one is given.
    std::vector<Window> ProgramWindows(const WindowTest& test = nullptr) const {
        return m_session.WindowsOf(m_started, [&](Window w, const XWindowAttributes& a) {
            return a.c_class == InputOutput && a.width > 20 && a.height > 20 && (!test || test(w, a));
        });
    }
    std::optional<Window> WaitWindow(const WindowTest& test, int seconds) {
        std::optional<Window> found;
        WaitFor(
            [&] {
                const std::vector<Window> windows = ProgramWindows(test);
                if (!windows.empty()) found = windows.back();
                return found.has_value();
            },
            seconds);
        return found;
    }
    std::optional<Window> WaitMain() {
        const std::optional<Window> main = WaitWindow(
            [&](Window w, const XWindowAttributes& a) {
                return a.width == kMainWidth && a.height == kMainHeight && WindowTitle(View(), w) == "PelloraRODiver";
            },
            30);
        if (!main) return main;
        // The splash gone and the home page painted and still.
        WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10);
        EXPECT_TRUE(WaitPictureSettles(View(), *main)) << "the main window was not painted";
        return main;
    }
    Place PlaceOf(Window w) const {
        const auto p = m_session.RootPlace(w);
        return p ? Place{p->first, p->second} : Place{-99999, -99999};
    }
    std::optional<Window> WaitNewWindow(const std::set<Window>& before, int width, int height, int seconds = 10) {
        return WaitWindow(
            [&](Window w, const XWindowAttributes& a) {
                return before.count(w) == 0 && a.width == width && a.height == height;
            },
            seconds);
    }
    std::set<Window> Shown() const {
        const std::vector<Window> list = ProgramWindows();
        return {list.begin(), list.end()};
    }
    // The shown windows but tooltips (the chooser's own may come under the pointer meanwhile).
    std::set<Window> ShownButTips() const {
        std::set<Window> shown;
        for (const Window w : Shown()) {
            if (!ListsAtom(View(), w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLTIP")) shown.insert(w);
        }
        return shown;
    }
    // Waits until `w` stands at `want`; where it stands then.
    Place WaitPlace(Window w, const Place& want, int seconds = 5) {
        WaitFor([&] { return PlaceOf(w) == want; }, seconds);
        return PlaceOf(w);
    }
    void Screenshot(const std::string& name) const {
        Shot shot(m_session.Input(), DefaultRootWindow(m_session.Input()), 0, 0, m_session.ScreenWidth(),
                  m_session.ScreenHeight());
        shot.SavePng(testing_support::TestOutputPath(name));
    }
    std::string Name(const std::string& what) const {
        return std::string("desktop_") + testing_support::DesktopName(GetParam()) + "_" + what + ".png";
    }

    // The menu opens under its button; its item `item` is clicked.
    void OpenMenuAndPick(Window main, int item) {
        const Place at = PlaceOf(main);
        const std::set<Window> before = Shown();
        m_session.Click(at.x + kMenuButtonX, at.y + kMenuButtonY);
        const std::optional<Window> menu = WaitNewWindow(before, kMenuWidth, kMenuHeight);
        ASSERT_TRUE(menu.has_value()) << "no menu";
        ASSERT_TRUE(WaitPictureSettles(View(), *menu)) << "the menu was not painted";
        const Place menuAt = PlaceOf(*menu);
        if (!(menuAt == Place{at.x + kMenuX, at.y + kMenuY})) Screenshot(Name("menu_astray"));
        EXPECT_EQ(Text(menuAt), Text(Place{at.x + kMenuX, at.y + kMenuY}))
            << "the menu is not under its button of the window at " << Text(at);
        m_session.Click(menuAt.x + kMenuWidth / 2, menuAt.y + MenuItemY(item));
    }

    // The settings dialog from the menu: its mask lies exactly over the main window and the
    // dialog is centred on it. The dialog's window, left open.
    std::optional<Window> OpenSettingsAndCheckMask(Window main) {
        const Place at = PlaceOf(main);
        const std::set<Window> before = Shown();
        OpenMenuAndPick(main, 0);
        const std::optional<Window> dialog = WaitNewWindow(before, 346, 182);
        EXPECT_TRUE(dialog.has_value()) << "no settings dialog";
        if (!dialog) return dialog;
        const std::optional<Window> mask = WaitNewWindow(before, kMainWidth, kMainHeight);
        EXPECT_TRUE(mask.has_value()) << "no mask over the main window";
        EXPECT_TRUE(WaitPictureSettles(View(), *dialog)) << "the dialog was not painted";
        if (mask) {
            const Place maskAt = PlaceOf(*mask);
            if (!(maskAt == at)) Screenshot(Name("mask_astray"));
            EXPECT_EQ(Text(maskAt), Text(at)) << "the mask does not lie over the main window";
        }
        const Place dialogAt = PlaceOf(*dialog);
        EXPECT_LE(std::abs(dialogAt.x + 346 / 2 - (at.x + kMainWidth / 2)), 1) << Text(dialogAt) << " over " << Text(at);
        EXPECT_LE(std::abs(dialogAt.y + 182 / 2 - (at.y + kMainHeight / 2)), 1) << Text(dialogAt) << " over " << Text(at);
        return dialog;
    }
    // Opens the chooser of `opener` over the idle page; the chooser's window, shown and painted.
    void OpenChooser(Window main, const ChooserOpener& opener, const std::string& tag, std::optional<Window>& chooser) {
        const std::set<Window> idle = Shown();
        const Place at = PlaceOf(main);
        m_session.Click(at.x + opener.x, at.y + opener.y);
        if (opener.custom) {
            const std::optional<Window> dropDown =
                WaitWindow([&](Window w, const XWindowAttributes&) { return idle.count(w) == 0; }, kAnswer);
            ASSERT_TRUE(dropDown.has_value()) << "the output combo did not open";
            ASSERT_TRUE(WaitPictureSettles(View(), *dropDown, kAnswer)) << "the drop-down was not painted";
            XWindowAttributes a{};
            XGetWindowAttributes(View(), *dropDown, &a);
            const Place dropAt = PlaceOf(*dropDown);
            m_session.Click(dropAt.x + a.width / 2, dropAt.y + a.height * 5 / 6);
            ASSERT_TRUE(WaitFor([&] { return Gone(*dropDown); }, kAnswer)) << "the drop-down stayed";
        }
        // Off every window, in the corner of the screen the program is on (a nested session's is
        // smaller than the display's, whose corner would leave the pointer over the window): no
        // tip of what lies under the pointer comes and goes meanwhile.
        const int screen = DefaultScreen(View());
        m_session.MoveTo(DisplayWidth(View(), screen) - 2, DisplayHeight(View(), screen) - 2);
        chooser = WaitBoxAfter(idle, kAnswer);
        if (!chooser) Screenshot(Name("no_chooser_" + tag));
        ASSERT_TRUE(chooser.has_value()) << "no chooser:" << Describe(Shown(), idle);
        ASSERT_TRUE(WaitPictureSettles(View(), *chooser, kAnswer)) << "the chooser was not painted";
    }
    // Clicks the close button at the right of `box`'s caption band; the windows are `idle` again
    // (else a screenshot named `shot`).
    void CloseBox(Window box, const std::set<Window>& idle, const std::string& shot) {
        XWindowAttributes a{};
        XGetWindowAttributes(View(), box, &a);
        const Place boxAt = PlaceOf(box);
        m_session.Click(boxAt.x + a.width - kShadow - 20, boxAt.y + kShadow + 20);
        const bool answered = WaitFor([&] { return Shown() == idle; }, kAnswer);
        if (!answered) Screenshot(Name(shot));
        ASSERT_TRUE(answered) << "windows stayed after the answer:" << Describe(Shown(), idle);
    }
    void CloseDialog(Window dialog, const std::set<Window>& after) {
        SendDelete(View(), dialog);
        EXPECT_TRUE(WaitFor([&] { return Shown() == after; }, 10)) << "the dialog stayed";
    }

    // A drag from `w`'s client point (x, y) by (dx, dy) moves it by as much.
    // The program is stopped from before the press until the hand has made half its steps: as
    // on a busy machine, it takes the press late, and the window must still keep its place
    // under the pointer from the press on, not from where the pointer was by then.
    void ExpectDragMoves(Window w, int x, int y, int dx, int dy, const std::string& what) {
        const Place before = PlaceOf(w);
        const Place want{before.x + dx, before.y + dy};
        // Without a window manager the last move is the program's own grab, which ends when it
        // takes that drag's release: a press sent before then would go to the ended move.
        ASSERT_TRUE(WaitFor([&] { return OthersCanGrab(View()); }, 60)) << "the last move still holds the pointer";
        ASSERT_EQ(kill(m_pid, SIGSTOP), 0);
        std::thread resume([pid = m_pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(pid, SIGCONT);
        });
        m_session.DragUntil(before.x + x, before.y + y, dx, dy, [&] { return PlaceOf(w) == want; });
        resume.join();
        const Place after = WaitPlace(w, want);
        if (!(after == want)) Screenshot(Name("drag_" + what));
        EXPECT_EQ(Text(after), Text(want)) << what << ": dragged from " << Text(before);
    }

    DesktopSession m_session{GetParam()};
    testing_support::LoopbackHttpServer m_server;
    fs::path m_stderr;
    int m_starts = 0;
};

TEST_P(ProgramDesktopGuiTest, WindowsMoveByTheirCaptionsAndMenusAndMasksStandOnTheirWindows) {
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        StartProgram();
        const std::optional<Window> main = WaitMain();
        ASSERT_TRUE(main.has_value()) << "no main window on the session's display: " << ReadAll(m_stderr);
        const std::set<Window> idle = Shown();

        if (start == 2) {
            // The window manager moves the window (a move request it carries out on its frame).
            XMoveWindow(View(), *main, 150, 90);
            XFlush(View());
            EXPECT_EQ(Text(WaitPlace(*main, Place{150, 90})), Text(Place{150, 90})) << "the window manager did not move it";
            DesktopSession::Pause(300);
        }
        const std::optional<Window> dialog = OpenSettingsAndCheckMask(*main);
        if (start == 1) Screenshot(Name("settings"));
        if (dialog && start == 1) ExpectDragMoves(*dialog, 120, kShadow + 20, 70, -50, "settings caption");
        if (dialog) CloseDialog(*dialog, idle);

        if (start == 1) {
            ExpectDragMoves(*main, 600, kShadow + 20, 60, 40, "caption middle");
            ExpectDragMoves(*main, 80, kShadow + 20, -40, 30, "caption title");
            ExpectDragMoves(*main, kShadow + 4, kShadow + 20, 30, -20, "left of the logo");
            ExpectDragMoves(*main, 600, kMainHeight - kShadow - 20, -50, -30, "bottom part");
            // After the drags, the menu and the mask follow the window.
            const std::optional<Window> again = OpenSettingsAndCheckMask(*main);
            if (again) CloseDialog(*again, idle);

            // The about page: the web view's caption band moves its dialog.
            const std::set<Window> before = Shown();
            OpenMenuAndPick(*main, 4);
            const std::optional<Window> about = WaitNewWindow(before, 420 + 2 * kShadow, 300 + 2 * kShadow, 30);
            ASSERT_TRUE(about.has_value()) << "no about page: " << ReadAll(m_stderr);
            ASSERT_TRUE(WaitPictureSettles(View(), *about)) << "the about page was not painted";
            Screenshot(Name("about"));
            ExpectDragMoves(*about, 200, kShadow + 15, -60, 45, "web caption band");
            CloseDialog(*about, idle);
        }
        StopProgram();
    }
}

enum class Close { Escape, WindowManager };

// Each round: a popup open over the PDF page, a box raised under it, the box answered.
enum class Popup { Menu, DropDown };
enum class Source { HandOff, BatchEnd };
enum class Answer { Escape, CloseButton };
struct BoxRound {
    Popup popup;
    Source source;
    Answer answer;
};
std::string Text(const BoxRound& r) {
    return std::string(r.popup == Popup::Menu ? "menu" : "drop-down") +
           (r.source == Source::HandOff ? ", hand-off" : ", batch end") +
           (r.answer == Answer::Escape ? ", Escape" : ", close button");
}

// Counts `what` in `text`.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

TEST_P(ProgramDesktopGuiTest, ABoxRaisedUnderAPopupEndsItsHoldAndAnswersItsButtonAndEscape) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartWithOnePdf(main));
    // The PDF page's output-folder combo and start button (window points).
    constexpr int kOutputComboX = 1015, kOutputComboY = 273;
    constexpr int kStartX = 1037, kStartY = 605;

    const BoxRound kRounds[] = {
        {Popup::Menu, Source::HandOff, Answer::Escape},         {Popup::Menu, Source::HandOff, Answer::CloseButton},
        {Popup::Menu, Source::BatchEnd, Answer::Escape},        {Popup::Menu, Source::BatchEnd, Answer::CloseButton},
        {Popup::DropDown, Source::HandOff, Answer::Escape},     {Popup::DropDown, Source::HandOff, Answer::CloseButton},
        // No drop-down at a batch's end: the page locks its combos while its batch runs.
    };
    int n = 0;
    for (const BoxRound& round : kRounds) {
        SCOPED_TRACE(Text(round));
        const std::string tag = std::to_string(++n);
        std::vector<pid_t> workers;
        if (round.source == Source::BatchEnd) {
            // A new file to convert; its batch is held (its Ghostscript worker stopped) until the
            // popup is open, so that it ends under the popup.
            const size_t loaded = Occurrences(ReadAll(m_stderr), "1 taken of 1");
            ASSERT_TRUE(HandOff("compresspdf", m_data.WriteFile("in/batch-" + tag + ".pdf", SlowPdf())));
            ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadAll(m_stderr), "1 taken of 1") > loaded; }, kAnswer))
                << ReadAll(m_stderr);
        }
        ASSERT_TRUE(WaitPictureSettles(View(), *main));
        const std::set<Window> idle = Shown();
        const Place at = PlaceOf(*main);
        const size_t ended = Occurrences(ReadAll(m_stderr), "run ended:");
        if (round.source == Source::BatchEnd) {
            m_session.Click(at.x + kStartX, at.y + kStartY);
            ASSERT_TRUE(WaitFor(
                [&] {
                    workers = ProcessesOfRun("gsworker", m_runtime.path() / "rt");
                    for (pid_t w : workers) kill(w, SIGSTOP);
                    return !workers.empty();
                },
                kAnswer))
                << "no Ghostscript worker started";
        }
        // Let the held worker go whatever happens below.
        struct Resume {
            std::vector<pid_t>& pids;
            ~Resume() {
                for (pid_t w : pids) kill(w, SIGCONT);
            }
        } resume{workers};

        if (round.popup == Popup::Menu) {
            m_session.Click(at.x + kMenuButtonX, at.y + kMenuButtonY);
        } else {
            m_session.Click(at.x + kOutputComboX, at.y + kOutputComboY);
        }
        const std::optional<Window> popup =
            round.popup == Popup::Menu
                ? WaitNewWindow(idle, kMenuWidth, kMenuHeight, kAnswer)
                : WaitWindow([&](Window w, const XWindowAttributes&) { return idle.count(w) == 0; }, kAnswer);
        ASSERT_TRUE(popup.has_value()) << "no popup";
        ASSERT_TRUE(WaitFor([&] { return !OthersCanGrab(View()); }, kAnswer)) << "the open popup holds nothing";
        ASSERT_EQ(Occurrences(ReadAll(m_stderr), "run ended:"), ended) << "the batch ended before the popup opened";
        // Off the window: no tip of the widget under the pointer is taken for the box.
        m_session.MoveTo(m_session.ScreenWidth() - 2, m_session.ScreenHeight() - 2);

        const std::set<Window> withPopup = Shown();
        if (round.source == Source::HandOff) {
            ASSERT_TRUE(
                HandOff("compressimage", m_data.WriteFile("in/two-" + tag + ".png", "not read before the answer")));
        } else {
            for (pid_t w : workers) kill(w, SIGCONT);
            workers.clear();
            ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadAll(m_stderr), "run ended:") > ended; }, kAnswer))
                << "the batch did not end: " << ReadAll(m_stderr);
            // Its files converted: the box is the export-finished one.
            const std::string log = ReadAll(m_stderr);
            const size_t line = log.rfind("run ended:");
            EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(" succeeded, 0 failed, 0 cancelled"),
                      std::string::npos)
                << log;
        }
        const std::optional<Window> box = WaitBoxAfter(withPopup, kAnswer);
        ASSERT_TRUE(box.has_value()) << "no box";
        // Drawn before it is answered, so that the click meets its button; what is checked is
        // the answer, which a box still settling takes as well.
        if (!WaitPictureSettles(View(), *box, kAnswer)) Screenshot(Name("box_unpainted_" + tag));
        EXPECT_TRUE(WaitFor([&] { return Gone(*popup); }, kAnswer)) << "the popup stayed under the box";
        const bool released = WaitFor([&] { return OthersCanGrab(View()); }, kAnswer);
        if (!released) Screenshot(Name("box_under_popup_" + tag));
        EXPECT_TRUE(released) << "a grab outlived the popup";
        if (round.answer == Answer::Escape) {
            m_session.Key(XK_Escape);
        } else {
            // The close button at the right of the box's caption band.
            XWindowAttributes a{};
            XGetWindowAttributes(View(), *box, &a);
            const Place boxAt = PlaceOf(*box);
            m_session.Click(boxAt.x + a.width - kShadow - 20, boxAt.y + kShadow + 20);
        }
        const bool answered = WaitFor([&] { return Gone(*box); }, kAnswer);
        if (!answered) Screenshot(Name("box_unanswered_" + tag));
        ASSERT_TRUE(answered) << "the box did not take its answer";
        const bool back = WaitFor([&] { return Shown() == idle; }, kAnswer);
        if (!back) Screenshot(Name("stayed_after_answer_" + tag));
        ASSERT_TRUE(back) << "windows stayed after the answer:" << Describe(Shown(), idle);
    }
}

// What GTK and GLib print when a widget is destroyed twice.
bool HasToolkitComplaint(const std::string& text) {
    return text.find("CRITICAL") != std::string::npos || text.find("invalid (NULL) class pointer") != std::string::npos;
}

// The place of `w`'s top-level window (its frame under a window manager) in the root's stacking
// order, lowest first; -1 when it is not found.
int StackingIndex(Display* display, Window w) {
    Window root = 0, parent = 0, top = w;
    Window* children = nullptr;
    unsigned int count = 0;
    for (;;) {
        if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) return -1;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return -1;
    int index = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == top) index = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return index;
}

// A launch handed over while the page's add-files, add-folder or output-folder chooser is open
// waits until the chooser closes: no box comes over the chooser and the main window is not
// raised over it; the chooser closes cleanly by Escape or by the window manager; once it closes,
// the launch's question asks and takes its answer.
TEST_P(ProgramDesktopGuiTest, AHandOffWaitsWhileAChooserIsOpen) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartWithOnePdf(main));
    const Close kCloses[] = {Close::Escape, Close::WindowManager, Close::Escape};
    int n = 0;
    for (const ChooserOpener& c : kChoosers) {
        SCOPED_TRACE(c.name);
        const Close close = kCloses[n];
        const std::string tag = std::to_string(++n);
        const std::set<Window> idle = Shown();
        std::optional<Window> chooser;
        ASSERT_NO_FATAL_FAILURE(OpenChooser(*main, c, tag, chooser));
        const std::set<Window> withChooser = ShownButTips();

        const size_t held = Occurrences(ReadAll(m_stderr), "launches wait:");
        ASSERT_TRUE(HandOff("compressimage", m_data.WriteFile("in/two-" + tag + ".png", "not read before the answer")));
        // The window takes the launch and either holds it back or asks at once.
        ASSERT_TRUE(WaitFor(
            [&] { return Occurrences(ReadAll(m_stderr), "launches wait:") > held || ShownButTips() != withChooser; },
            kAnswer))
            << "the launch was neither held nor run";
        const bool asked = ShownButTips() != withChooser;
        if (asked) Screenshot(Name("box_over_chooser_" + tag));
        ASSERT_FALSE(asked) << "a window came over the open chooser: " << Describe(Shown(), withChooser);
        // A raise would follow the hold at once; give the X server time to show it.
        DesktopSession::Pause(1000);
        const bool chooserOnTop = StackingIndex(View(), *chooser) > StackingIndex(View(), *main);
        if (!chooserOnTop) Screenshot(Name("main_over_chooser_" + tag));
        EXPECT_TRUE(chooserOnTop) << "the held launch raised the main window over the chooser";

        const size_t logged = ReadAll(m_stderr).size();
        if (close == Close::Escape) {
            m_session.Key(XK_Escape);
        } else {
            SendDelete(View(), *chooser);
        }
        ASSERT_TRUE(WaitFor([&] { return Gone(*chooser); }, kAnswer)) << "the chooser stayed";
        // Now the launch runs: its question, over the page with its one file.
        const std::optional<Window> box = WaitBoxAfter(idle, kAnswer);
        ASSERT_TRUE(box.has_value()) << "the held launch did not run once the chooser closed";
        const std::string afterClose = ReadAll(m_stderr).substr(logged);
        EXPECT_FALSE(HasToolkitComplaint(afterClose)) << "closing the chooser: " << afterClose;
        if (!WaitPictureSettles(View(), *box, kAnswer)) Screenshot(Name("held_box_unpainted_" + tag));
        ASSERT_NO_FATAL_FAILURE(CloseBox(*box, idle, "held_box_unanswered_" + tag));
    }
}

// An end signal ends the program as its close does while a chooser is open, as it does with
// nothing open: the chooser does not hold the process until the user answers it.
TEST_P(ProgramDesktopGuiTest, AnEndSignalEndsTheProgramWhileAChooserIsOpen) {
    const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
    int n = 0;
    for (const ChooserOpener& c : kChoosers) {
        SCOPED_TRACE(c.name);
        const int sig = kSignals[n];
        const std::string tag = "signal_" + std::to_string(++n);
        std::optional<Window> main;
        ASSERT_NO_FATAL_FAILURE(StartWithOnePdf(main));
        std::optional<Window> chooser;
        ASSERT_NO_FATAL_FAILURE(OpenChooser(*main, c, tag, chooser));
        ASSERT_EQ(kill(m_pid, sig), 0);
        // A guard with room for a busy machine: the close takes a fraction of a second.
        const std::optional<int> code = WaitExit(20);
        if (!code) Screenshot(Name("alive_after_signal_" + tag));
        ASSERT_TRUE(code.has_value()) << strsignal(sig) << " left the program running under the chooser";
        EXPECT_EQ(*code, 0);
        EXPECT_FALSE(HasToolkitComplaint(ReadAll(m_stderr))) << ReadAll(m_stderr);
        // Its windows go with it; the next start must not find them.
        WaitFor([&] { return ProgramWindows().empty(); }, 10);
    }
}

// Dragged partly past the screen's right or left edge, the window's question lays its mask over
// the window's visible part exactly: a window manager that keeps windows on the screen must not
// push the mask off the window (mutter moved it hundreds of pixels).
TEST_P(ProgramDesktopGuiTest, TheMaskCoversTheVisiblePartOfAWindowPastTheScreensEdge) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartWithOnePdf(main));
    const struct {
        const char* name;
        int dx;
    } kSides[] = {{"past the right edge", 700}, {"past the left edge", -500}};
    // Two points of the caption's empty middle, far apart: each drag back presses at the other
    // one, or it and the next side's drag would be a double click (which maximises) whenever a
    // busy X server stamps the two presses within the double click's time.
    constexpr int kOutX = 600, kBackX = 650;
    int n = 0;
    for (const auto& side : kSides) {
        SCOPED_TRACE(side.name);
        const std::string tag = "edge_" + std::to_string(++n);
        ExpectDragMoves(*main, kOutX, kShadow + 20, side.dx, 0, tag);
        ASSERT_TRUE(WaitPictureSettles(View(), *main, kAnswer));
        const std::set<Window> idle = Shown();
        const Place at = PlaceOf(*main);
        ASSERT_TRUE(HandOff("compressimage", m_data.WriteFile("in/edge-" + tag + ".png", "not read before the answer")));
        // The question: not the mask, which is as tall as the window (and narrower, cut at the
        // edge), nor the loading box that comes first.
        const std::optional<Window> box = WaitWindow(
            [&](Window w, const XWindowAttributes& a) {
                return idle.count(w) == 0 && a.height != kMainHeight &&
                       !(a.width == kLoadingWidth && a.height == kLoadingHeight);
            },
            kAnswer);
        ASSERT_TRUE(box.has_value()) << "no question:" << Describe(Shown(), idle);
        ASSERT_TRUE(WaitPictureSettles(View(), *box, kAnswer));
        const std::optional<Window> mask = WaitWindow(
            [&](Window w, const XWindowAttributes& a) { return idle.count(w) == 0 && a.height == kMainHeight; }, kAnswer);
        ASSERT_TRUE(mask.has_value()) << "no mask:" << Describe(Shown(), idle);
        const int left = std::max(at.x, 0);
        const int right = std::min(at.x + kMainWidth, m_session.ScreenWidth());
        XWindowAttributes a{};
        XGetWindowAttributes(View(), *mask, &a);
        const Place maskAt = PlaceOf(*mask);
        const bool exact = maskAt == Place{left, at.y} && a.width == right - left;
        if (!exact) Screenshot(Name("mask_past_" + tag));
        EXPECT_TRUE(exact) << "mask at " << Text(maskAt) << " " << a.width << " wide; the window's visible part at "
                           << Text(Place{left, at.y}) << " " << right - left << " wide";
        ASSERT_NO_FATAL_FAILURE(CloseBox(*box, idle, "edge_unanswered_" + tag));
        ExpectDragMoves(*main, kBackX, kShadow + 20, -side.dx, 0, tag + "_back");
    }
}

TEST_P(ProgramDesktopGuiTest, TheSettingsDialogHasTheKeyboardWhenItOpensAndAfterARestore) {
    StartProgram();
    const std::optional<Window> main = WaitMain();
    ASSERT_TRUE(main.has_value()) << "no main window on the session's display: " << ReadAll(m_stderr);
    const std::set<Window> idle = Shown();
    constexpr int kOpens = 10;
    int closed = 0;
    for (int open = 1; open <= kOpens; ++open) {
        const std::set<Window> before = Shown();
        OpenMenuAndPick(*main, 0);
        const std::optional<Window> dialog = WaitNewWindow(before, 346, 182);
        ASSERT_TRUE(dialog.has_value()) << "no settings dialog in open " << open;
        ASSERT_TRUE(WaitPictureSettles(View(), *dialog));
        m_session.Key(XK_Escape);
        if (WaitFor([&] { return Shown() == idle; }, 5)) {
            ++closed;
            continue;
        }
        CloseDialog(*dialog, idle);
    }
    EXPECT_EQ(closed, kOpens) << "Escape closed the settings dialog in " << closed << " of " << kOpens << " opens";
    // Minimised and restored with the dialog open, as a taskbar does.
    if (GetParam() == Desktop::Bare) return;  // nobody minimises without a window manager
    const std::set<Window> before = Shown();
    OpenMenuAndPick(*main, 0);
    const std::optional<Window> dialog = WaitNewWindow(before, 346, 182);
    ASSERT_TRUE(dialog.has_value()) << "no settings dialog";
    ASSERT_TRUE(WaitPictureSettles(View(), *dialog));
    XIconifyWindow(View(), *main, DefaultScreen(View()));
    XFlush(View());
    ASSERT_TRUE(WaitFor([&] { return IsMinimised(View(), *main); }, 10)) << "the window manager did not minimise it";
    SendToWindowManager(View(), *main, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    ASSERT_TRUE(WaitFor([&] { return !IsMinimised(View(), *main) && !Gone(*main) && !Gone(*dialog); }, 10))
        << "not restored";
    ASSERT_TRUE(WaitPictureSettles(View(), *dialog));
    m_session.Key(XK_Escape);
    const bool answered = WaitFor([&] { return Shown() == idle; }, 5);
    if (!answered) Screenshot(Name("escape_after_restore"));
    EXPECT_TRUE(answered) << "Escape did not reach the dialog after a restore";
}

// A laptop's screen, where mutter maximises the main window at its start: restored by a double
// click on its caption, the settings dialog's mask lies over it, not maximised over the screen;
// maximised again and restored by double clicks, the window never turns full-screen (mutter takes
// an undecorated window asking for the whole screen for a full-screen one).
class ProgramLaptopDesktopGuiTest : public ProgramDesktopGuiTest {
protected:
    void SetUp() override {
        m_session.SetScreenSize(1280, 800);
        ProgramDesktopGuiTest::SetUp();
    }
    // True when the window manager lists `state` in the window's _NET_WM_STATE.
    bool HasState(Window w, const char* state) const { return ListsAtom(View(), w, "_NET_WM_STATE", state); }
    void DoubleClick(int x, int y) const {
        m_session.MoveTo(x, y);
        DesktopSession::Pause(120);
        for (int click = 0; click < 2; ++click) {
            m_session.Button(true);
            DesktopSession::Pause(30);
            m_session.Button(false);
            DesktopSession::Pause(60);
        }
    }
};

TEST_P(ProgramLaptopDesktopGuiTest, TheMaskLiesOverTheRestoredMainWindow) {
    StartProgram();
    const std::optional<Window> main =
        WaitWindow([&](Window w, const XWindowAttributes&) { return WindowTitle(View(), w) == "PelloraRODiver"; }, 30);
    ASSERT_TRUE(main.has_value()) << "no main window on the session's display: " << ReadAll(m_stderr);
    WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10);
    ASSERT_TRUE(WaitPictureSettles(View(), *main)) << "the main window was not painted";
    const auto restored = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(View(), *main, &a) != 0 && a.width == kMainWidth && a.height == kMainHeight;
    };
    if (!restored()) {
        const Place at = PlaceOf(*main);
        DoubleClick(at.x + 600, at.y + kShadow + 20);
    }
    ASSERT_TRUE(WaitFor(restored, 10)) << "the main window was not restored";
    ASSERT_TRUE(WaitPictureSettles(View(), *main)) << "the restored window was not painted";
    const std::set<Window> idle = Shown();
    const std::optional<Window> dialog = OpenSettingsAndCheckMask(*main);
    if (dialog) Screenshot(Name("laptop_settings"));
    if (dialog) CloseDialog(*dialog, idle);

    // Maximised by a double click on its caption, then restored: never full-screen.
    const Place at = PlaceOf(*main);
    DoubleClick(at.x + 600, at.y + kShadow + 20);
    // The window manager's answer: the state, then the geometry that goes with it.
    EXPECT_TRUE(WaitFor([&] { return HasState(*main, "_NET_WM_STATE_MAXIMIZED_VERT") && !restored(); }, 10))
        << "not maximised";
    EXPECT_FALSE(HasState(*main, "_NET_WM_STATE_FULLSCREEN")) << "maximised full-screen";
    ASSERT_TRUE(WaitPictureSettles(View(), *main)) << "the maximised window was not painted";
    const Place maxAt = PlaceOf(*main);
    // A new double click, not the third press of the last one (GTK counts a press within its
    // double-click time, 400 ms, after a double click as a triple click).
    DesktopSession::Pause(600);
    DoubleClick(maxAt.x + 600, maxAt.y + kShadow + 20);
    EXPECT_TRUE(WaitFor(restored, 10)) << "the main window was not restored";
    EXPECT_FALSE(HasState(*main, "_NET_WM_STATE_FULLSCREEN")) << "restored full-screen";
    EXPECT_FALSE(HasState(*main, "_NET_WM_STATE_MAXIMIZED_VERT")) << "still maximised";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramLaptopDesktopGuiTest,
                         ::testing::Values(Desktop::MutterX11, Desktop::GnomeWayland),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(testing_support::DesktopName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramDesktopGuiTest,
                         ::testing::Values(Desktop::Bare, Desktop::Openbox, Desktop::MutterX11, Desktop::GnomeWayland),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(testing_support::DesktopName(info.param));
                         });

}  // namespace
