/*
 * Checks the web view widget against a fake engine, so loads, failures and callbacks happen when a
 * test asks for them. The fixture copies the fake's function table, puts in a mouse function that
 * records its calls, and hands the table to the widget class before a layout creates a widget.
 * Tests act from two sides, through the widget's attributes and messages and through the engine's
 * callbacks. They read the outcome from the fake's record of the view, the notify codes and the
 * messages kept by the host. Load states are posted, so a test has to pump before it looks at
 * them, while frames are stepped by hand.
 */
#include "SWkeWebkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EventWkeNotify.h"
#include "FakeWebEngine.h"
#include "ProgramUiFixture.h"
#include "ScreenScalePercent.h"
#include "SHostWnd.h"
#include "SKitTimerIds.h"
#include "TempDir.h"

using SOUI::EventArgs;
using SOUI::EventWkeNotify;
using SOUI::FunctorSlot;
using SOUI::SHostWnd;
using SOUI::SStringW;
using SOUI::SWkeWebkit;
using testing_support::FakeWebEngine;

namespace {

// The tests' numbers rest on this place: a point in the host minus (10,20) is a point in the
// widget, and the caption band covers host y 20 to 50.
const char kWkeWebkitLayout[] =
    "<SOUI width='400' height='300'><root>"
    "<wkeWebkit name='web' pos='10,20' size='300,200' colorBkgnd='#11223344' caption_height='30'/>"
    "</root></SOUI>";
const char kUrl[] = "https://svc.test/page";

// A host that keeps what reaches its window: the load states and the system commands.
class RecordingHost : public SHostWnd {
public:
    explicit RecordingHost(const SStringW& layout) : SHostWnd(layout) {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        // Load states end here, whereas system commands are noted and still go on to the base
        // class.
        if (msg == SWkeWebkit::kMsgLoadState) {
            states.push_back(static_cast<int>(static_cast<LONG_PTR>(wParam)));
            senders.push_back(lParam);
            return TRUE;
        }
        if (msg == WM_SYSCOMMAND) {
            sysCommands.push_back(wParam);
            sysPoints.push_back(lParam);
        }
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    }
    std::vector<int> states;
    std::vector<LPARAM> senders;
    std::vector<WPARAM> sysCommands;
    std::vector<LPARAM> sysPoints;
};

// Mouse presses the widget forwards to the engine.
struct MouseCall {
    UINT msg;
    int x, y;
};
// The table holds plain function pointers, so the recording lambda cannot capture the fixture and
// writes through this pointer instead.
std::vector<MouseCall>* g_mouseCalls = nullptr;

class SWkeWebkitTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        // A copy, so replacing its mouse function below leaves the fake engine's own table as it
        // was.
        table = engine.Table();
        g_mouseCalls = &mouseCalls;
        table.wkeFireMouseEvent = [](wkeWebView, unsigned int msg, int x, int y, unsigned int) {
            g_mouseCalls->push_back(MouseCall{msg, x, y});
            return false;
        };
        SWkeWebkit::SetEngine(&table);
        m_kit.AddXml("layout", "web", kWkeWebkitLayout);
    }
    void TearDown() override {
        // The host and its widgets go while the engine is still set, because a destroyed widget
        // lets its view go through the engine.
        host.reset();
        SWkeWebkit::SetEngine(nullptr);
        // The screen scale is global, so one set by a test must not carry over into the next.
        SetScreenScalePercentForTesting(0);
        g_mouseCalls = nullptr;
        ProgramUiFixture::TearDown();
    }

    // The host with its web view, laid out; notify codes are recorded.
    SWkeWebkit* MakeHost(const char* layout = "LAYOUT:web") {
        // Replaces the previous host together with its widgets, so a pointer from an earlier call
        // is stale after this.
        host = std::make_unique<RecordingHost>(SStringW(std::wstring(layout, layout + std::strlen(layout))));
        if (host->Create() == nullptr) return nullptr;
        auto* web = host->FindChildByName2<SWkeWebkit>(L"web");
        if (web == nullptr) return nullptr;
        // Hooked once the widget exists, so codes fired during creation are not in the list.
        web->GetEventSet()->subscribeEvent(EventWkeNotify::EventID, FunctorSlot([this](EventArgs* e) {
                                               codes.push_back(static_cast<EventWkeNotify*>(e)->code);
                                               return true;
                                           }));
        return web;
    }
    // The widget must have a view the fake knows, as its record is dereferenced here.
    const FakeWebEngine::View& ViewOf(const SWkeWebkit* web) const { return *engine.Find(web->GetWebView()); }
    static void Frames(SWkeWebkit* web, int count) {
        // Each call stands for one 10 ms frame, so 100 of them make a second of the widget's load
        // timing.
        for (int i = 0; i < count; ++i) web->OnNextFrame();
    }
    // Whether the host's frame timer runs; asking stops it.
    bool FramesRun() const { return ::KillTimer(host->GetHostHwnd(), SOUI::kTimelineTimerId) != FALSE; }

    testing_support::ScopedDataHome home;
    FakeWebEngine engine;
    // The widget class is given this object's address, so the table has to live until TearDown
    // takes the engine away.
    wkeFunctionTable table;
    std::vector<MouseCall> mouseCalls;
    std::unique_ptr<RecordingHost> host;
    std::vector<int> codes;
};

TEST_F(SWkeWebkitTest, CreationSetsTheViewUpAndMapsItToTheWidget) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->GetWebView(), nullptr);
    EXPECT_EQ(SWkeWebkit::FromWebView(web->GetWebView()), web);
    const FakeWebEngine::View& view = ViewOf(web);
    EXPECT_TRUE(view.transparent);
    EXPECT_FALSE(view.newWindowEnabled);
    const std::wstring cookies = (home.dir().path() / "data" / "ZoVIRAzovezidEr" / "cookie.dat").wstring();
    EXPECT_EQ(view.cookiePath, cookies);
    EXPECT_EQ(view.storagePath, cookies);
    // "#11223344" is red 11, green 22, blue 33, alpha 44.
    ASSERT_TRUE(view.hasSettings);
    // The colour is packed with alpha on top: the 44 written last in the text becomes the highest
    // byte, followed by 11, 22 and 33.
    EXPECT_EQ(view.bgColor, 0x44112233u);
    EXPECT_TRUE(web->IsFocusable());
    EXPECT_EQ(web->OnGetDlgCode(), SOUI::SC_WANTALLKEYS);
    EXPECT_TRUE(view.loads.empty());  // no url, nothing loaded
    // The native child sits over the widget in the host.
    EXPECT_EQ(view.hwnd, host->GetHostHwnd());
    EXPECT_EQ(view.x, 10);
    EXPECT_EQ(view.y, 20);
    EXPECT_EQ(view.width, 300);
    EXPECT_EQ(view.height, 200);
}

TEST_F(SWkeWebkitTest, WithoutAnEngineOrAViewTheWidgetIsNotCreated) {
    // The first round has no engine at all, the second has one that refuses to make a view.
    for (const bool noEngine : {true, false}) {
        SCOPED_TRACE(noEngine ? "no engine" : "engine makes no view");
        SWkeWebkit::SetEngine(noEngine ? nullptr : &table);
        engine.SetCreateFails(!noEngine);
        host = std::make_unique<RecordingHost>(L"LAYOUT:web");
        // A widget that cannot be created does not stop its host; it is just absent from the tree.
        ASSERT_NE(host->Create(), nullptr);
        EXPECT_EQ(host->FindChildByName(L"web"), nullptr);
        EXPECT_EQ(engine.LiveViews(), 0u);
    }
}

TEST_F(SWkeWebkitTest, UrlInTheLayoutIsLoadedAtCreation) {
    m_kit.AddXml("layout", "withurl",
                 "<SOUI width='400' height='300'><root><wkeWebkit name='web' size='-2,-2' url='https://svc.test/a'/>"
                 "</root></SOUI>");
    SWkeWebkit* web = MakeHost("LAYOUT:withurl");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(ViewOf(web).loads, std::vector<std::wstring>{L"https://svc.test/a"});
    // The load began while the layout was being read, and an https address is timed, so the widget
    // is already waiting.
    EXPECT_TRUE(web->IsWaiting());
}

// What happens to a load, step by step.
enum class Step { Load, Frames, Finish, FinishFailed, Fail, WatchOff };

TEST_F(SWkeWebkitTest, LoadOutcomesAndTheTimeOut) {
    // Each outcome shows up twice, as a posted state and as a notify code: success is 0 and 1,
    // failure -9999 and 2, time-out -9998 and 7. The limit is 3100 frames of 10 ms, which is 31 s.
    // In the last row 3000 + 3000 frames would pass that limit if a new load did not restart the
    // count.
    const struct {
        const char* name;
        const wchar_t* url;
        std::vector<std::pair<Step, int>> steps;  // Frames: the count
        std::vector<int> states;                  // message 1158, in order
        std::vector<int> outcomeCodes;            // notify codes 1, 2 and 7
        bool waiting;
        int stops;
    } kCases[] = {
        {"file url is not timed", L"file:///tmp/page.html", {{Step::Load, 0}, {Step::Frames, 5000}}, {}, {}, false, 0},
        {"file url in capitals", L"FILE:///tmp/page.html", {{Step::Load, 0}, {Step::Frames, 5000}}, {}, {}, false, 0},
        {"one frame short of 31 s", L"https://svc.test/p", {{Step::Load, 0}, {Step::Frames, 3099}}, {}, {}, true, 0},
        {"31 s time out once", L"https://svc.test/p", {{Step::Load, 0}, {Step::Frames, 3100}, {Step::Frames, 4000}},
         {-9998}, {7}, false, 1},
        // The stopped load fails and then ends: the time-out stands for both.
        {"stopped load's late fail and end", L"https://svc.test/p",
         {{Step::Load, 0}, {Step::Frames, 3100}, {Step::Fail, 0}, {Step::FinishFailed, 0}}, {-9998}, {7}, false, 1},
        {"late success absorbed", L"https://svc.test/p", {{Step::Load, 0}, {Step::Frames, 3100}, {Step::Finish, 0}},
         {-9998}, {7}, false, 1},
        {"failure", L"https://svc.test/p", {{Step::Load, 0}, {Step::Fail, 0}}, {-9999}, {2}, false, 0},
        {"failure then its end reports once", L"https://svc.test/p",
         {{Step::Load, 0}, {Step::Fail, 0}, {Step::FinishFailed, 0}}, {-9999}, {2}, false, 0},
        {"success", L"https://svc.test/p", {{Step::Load, 0}, {Step::Finish, 0}}, {0}, {1}, false, 0},
        {"end without success is a failure", L"https://svc.test/p",
         {{Step::Load, 0}, {Step::FinishFailed, 0}, {Step::Frames, 5000}}, {-9999}, {2}, false, 0},
        {"file page's failed end", L"file:///tmp/missing.html", {{Step::Load, 0}, {Step::FinishFailed, 0}}, {-9999},
         {2}, false, 0},
        {"watch off before the load", L"https://svc.test/p",
         {{Step::WatchOff, 0}, {Step::Load, 0}, {Step::Frames, 5000}}, {}, {}, false, 0},
        {"watch off during the load", L"https://svc.test/p",
         {{Step::Load, 0}, {Step::Frames, 3000}, {Step::WatchOff, 0}, {Step::Frames, 5000}, {Step::Finish, 0}}, {0},
         {1}, false, 0},
        {"a new load times afresh", L"https://svc.test/p",
         {{Step::Load, 0}, {Step::Frames, 3000}, {Step::Load, 0}, {Step::Frames, 3000}}, {}, {}, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case, so no frame count, state or engine record comes over from
        // the one before.
        SWkeWebkit* web = MakeHost();
        ASSERT_NE(web, nullptr);
        const wkeWebView view = web->GetWebView();
        for (const auto& [step, count] : c.steps) {
            switch (step) {
            case Step::Load:
                // Setting the attribute on a finished widget starts a load, just as it does in a
                // layout.
                web->SetAttribute(L"url", c.url);
                break;
            case Step::Frames:
                Frames(web, count);
                break;
            case Step::Finish:
                engine.FinishLoad(view, true);
                break;
            case Step::FinishFailed:
                engine.FinishLoad(view, false);
                break;
            case Step::Fail:
                engine.FailLoad(view);
                break;
            case Step::WatchOff:
                web->SetWatchEnabled(false);
                break;
            }
        }
        // The states are posted and reach the host when messages are pumped; without this the list
        // would still be empty.
        win32::PumpPending();
        EXPECT_EQ(host->states, c.states);
        // The message carries the sending widget in lParam, which lets a host with several web
        // views tell them apart.
        for (const LPARAM sender : host->senders) EXPECT_EQ(sender, reinterpret_cast<LPARAM>(web));
        std::vector<int> outcomes;
        // Loading may fire other codes as well, so these are filtered down to the three outcomes.
        for (const int code : codes) {
            if (code == 1 || code == 2 || code == 7) outcomes.push_back(code);
        }
        EXPECT_EQ(outcomes, c.outcomeCodes);
        EXPECT_EQ(web->IsWaiting(), c.waiting);
        // The host's 10 ms frames run only while a load is timed.
        EXPECT_EQ(FramesRun(), c.waiting);
        // A time-out stops the engine's load once; failures and ordinary ends leave it alone.
        EXPECT_EQ(ViewOf(web).stops, c.stops);
        // The codes live in the fixture and not in the host, so they are cleared by hand between
        // cases.
        codes.clear();
    }
}

TEST_F(SWkeWebkitTest, SameUrlReloadsUnlessOnlyChangesLoad) {
    // The count includes the first load, so 1 means that the second address was ignored. That
    // takes url_changeLoad='1' and exactly the same text; a capital P already counts as a new
    // address.
    const struct {
        const wchar_t* changeLoad;
        const wchar_t* second;
        size_t loads;
    } kCases[] = {{L"0", L"https://svc.test/p", 2},
                  {L"1", L"https://svc.test/p", 1},
                  {L"1", L"https://svc.test/P", 2},  // exact comparison
                  {L"1", L"https://svc.test/q", 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.changeLoad) + L" " + c.second);
        SWkeWebkit* web = MakeHost();
        ASSERT_NE(web, nullptr);
        // Set ahead of both addresses so that it applies when the second one is compared with the
        // first.
        web->SetAttribute(L"url_changeLoad", c.changeLoad);
        web->SetAttribute(L"url", L"https://svc.test/p");
        web->SetAttribute(L"url", c.second);
        EXPECT_EQ(ViewOf(web).loads.size(), c.loads);
    }
}

TEST_F(SWkeWebkitTest, EngineCallbacksBecomeNotifyCodes) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    const wkeWebView view = web->GetWebView();
    // A new window opens in place: the widget answers its own view.
    EXPECT_EQ(engine.AskNewView(view, L"https://svc.test/new"), view);
    EXPECT_FALSE(engine.BeginRequest(view, kUrl));  // the engine keeps the request
    engine.EndRequest(view, kUrl);
    // Rendered first, so that the area pending below comes from the engine's paint and not from
    // the first layout.
    host->RenderBackBuffer();
    engine.Paint(view, 0, 0, 10, 10);
    // The engine painted a 10 x 10 area, yet the whole widget is due for repainting.
    EXPECT_EQ(host->GetPendingPaintRect(), web->GetWindowRect());
    engine.ChangeUrl(view, L"https://svc.test/other");
    // In call order: new view 0, request begun 3, request ended 4, paint 5 and address changed 6.
    EXPECT_EQ(codes, (std::vector<int>{0, 3, 4, 5, 6}));
    win32::PumpPending();
    // None of these callbacks is the outcome of a load, so the host gets no load state.
    EXPECT_TRUE(host->states.empty());
}

TEST_F(SWkeWebkitTest, WithoutAHostNothingIsPostedButTheEventFires) {
    // A bare root window with no host around it, so the widget has no native window to post to.
    std::unique_ptr<SOUI::SWindow> root(m_kit.App().CreateWindowByName(L"window"));
    ASSERT_TRUE(root->CreateChildrenFromXml(L"<wkeWebkit name='web' url='https://svc.test/p'/>"));
    auto* web = root->FindChildByName2<SWkeWebkit>(L"web");
    ASSERT_NE(web, nullptr);
    int fired = 0;
    // The comma expression counts the call and then returns true as the handler's result.
    web->GetEventSet()->subscribeEvent(L"on_wkenotify", FunctorSlot([&](EventArgs*) { return ++fired, true; }));
    engine.FinishLoad(web->GetWebView(), true);
    EXPECT_EQ(fired, 1);
    MSG msg{};
    // A null window makes PeekMessageW look at all messages of this thread, so a state posted to
    // no window would be found too.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(SWkeWebkitTest, DestroyedWidgetLetsItsViewGo) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    // The handle has to be read now; after DestroyChild the widget is gone and just the handle can
    // be looked up.
    const wkeWebView view = web->GetWebView();
    ASSERT_TRUE(host->GetRoot()->DestroyChild(web));
    EXPECT_EQ(SWkeWebkit::FromWebView(view), nullptr);
    // The fake keeps its record of a destroyed view, which is how the test can still read what was
    // done to it.
    const FakeWebEngine::View* record = engine.Find(view);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->destroyed);
    // The view was also detached from the host's window, not merely destroyed.
    EXPECT_EQ(record->hwnd, nullptr);
    EXPECT_EQ(SWkeWebkit::FromWebView(nullptr), nullptr);
}

TEST_F(SWkeWebkitTest, CornerSetsTheRoundStyle) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->SetAttribute(L"corner", L"8"), S_OK);
    EXPECT_EQ(web->GetCorner(), 8);
    SStringW round;
    ASSERT_TRUE(web->GetAttribute(L"round", &round));
    // One corner value sets both radii of the round style.
    EXPECT_EQ(round, L"8,8");
    // Text that is not a number is refused.
    EXPECT_EQ(web->SetAttribute(L"corner", L"x"), E_FAIL);
}

TEST_F(SWkeWebkitTest, ContentSizeFollowsScreenAndWidgetScale) {
    // The expected size is the page's size x widget scale / screen scale, so equal scales cancel
    // out, as in the 150/150 row, and 800 at 200/100 becomes 1600.
    const struct {
        int screen, scale, width, height, wantWidth, wantHeight;
    } kCases[] = {{100, 100, 800, 601, 800, 601},
                  {150, 150, 800, 601, 800, 601},
                  {150, 100, 900, 601, 600, 400},  // 601 / 1.5 = 400.67, truncated
                  {100, 200, 800, 600, 1600, 1200},
                  {125, 100, 0, 0, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.scale));
        SWkeWebkit* web = MakeHost();
        ASSERT_NE(web, nullptr);
        SetScreenScalePercentForTesting(c.screen);
        // Sent to the widget itself, so its scale can differ from the screen's.
        web->SSendMessage(SOUI::UM_SETSCALE, static_cast<WPARAM>(c.scale));
        engine.SetContentsSize(web->GetWebView(), c.width, c.height);
        EXPECT_EQ(web->GetContentSize(), SOUI::CSize(c.wantWidth, c.wantHeight));
    }
}

TEST_F(SWkeWebkitTest, NativeChildFollowsTheWidgetsPlaceAndVisibility) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    web->SetVisible(FALSE);
    host->UpdateLayout();
    web->OnNextFrame();
    // A hidden widget's view belongs to no window at all.
    EXPECT_EQ(ViewOf(web).hwnd, nullptr);
    // Moved while hidden. The new place has to reach the native child once the widget is shown and
    // laid out again.
    web->SetAttribute(L"pos", L"30,40");
    web->SetVisible(TRUE);
    host->UpdateLayout();
    EXPECT_EQ(ViewOf(web).hwnd, host->GetHostHwnd());
    EXPECT_EQ(ViewOf(web).x, 30);
    EXPECT_EQ(ViewOf(web).y, 40);
    // The native child leaves the caption band's presses to the widget.
    EXPECT_EQ(ViewOf(web).captionHeight, 30);
    // A hidden parent hides it too.
    web->GetParent()->SetVisible(FALSE);
    // The widget's own visible flag is still set here; it is the parent's that hides it.
    web->OnNextFrame();
    EXPECT_EQ(ViewOf(web).hwnd, nullptr);
}

// No frame looks for changes: hiding or showing the widget or a parent moves the native child
// at once.
TEST_F(SWkeWebkitTest, NativeChildFollowsVisibilityAtOnce) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    host->ShowWindow(SW_SHOWNOACTIVATE);
    // The starting point: the view is attached, so the null below comes from hiding the parent.
    ASSERT_EQ(ViewOf(web).hwnd, host->GetHostHwnd());
    web->GetParent()->SetVisible(FALSE);
    EXPECT_EQ(ViewOf(web).hwnd, nullptr);
    web->GetParent()->SetVisible(TRUE);
    EXPECT_EQ(ViewOf(web).hwnd, host->GetHostHwnd());
    web->SetVisible(FALSE);
    EXPECT_EQ(ViewOf(web).hwnd, nullptr);
    web->SetVisible(TRUE);
    EXPECT_EQ(ViewOf(web).hwnd, host->GetHostHwnd());
    // With no frame timer running, the changes above cannot have been picked up by a frame.
    EXPECT_FALSE(FramesRun());
}

TEST_F(SWkeWebkitTest, PressInTheCaptionBandMovesTheHost) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    const HWND hwnd = host->GetHostHwnd();
    // The band is the widget's top 30 px: y 20 to 50 in the host.
    Mouse(hwnd, WM_LBUTTONDOWN, 50, 45, MK_LBUTTON);
    // Asserted, since the next lines index into both lists.
    ASSERT_EQ(host->sysCommands.size(), 1u);
    EXPECT_EQ(host->sysCommands[0], SC_MOVE | HTCAPTION);
    // The move starts from the press's screen point, not from wherever the pointer is by then.
    POINT press{50, 45};
    // The host notes screen coordinates, so the client point of the press is converted before
    // comparing.
    ASSERT_TRUE(::ClientToScreen(hwnd, &press));
    EXPECT_EQ(host->sysPoints[0], MAKELPARAM(press.x, press.y));
    EXPECT_TRUE(web->IsFocused());
    Mouse(hwnd, WM_LBUTTONUP, 50, 45);
    ASSERT_EQ(mouseCalls.size(), 1u);  // the press only: the release that ends the move is swallowed
    EXPECT_EQ(mouseCalls[0].msg, WM_LBUTTONDOWN);
    // The engine gets widget coordinates: 50 - 10 = 40 and 45 - 20 = 25, and 25 lies within the 30
    // px band.
    EXPECT_EQ(mouseCalls[0].x, 40);
    EXPECT_EQ(mouseCalls[0].y, 25);

    mouseCalls.clear();
    // Host y 120 is 100 in the widget, below the band, so this is an ordinary press for the page.
    Mouse(hwnd, WM_LBUTTONDOWN, 50, 120, MK_LBUTTON);
    // The widget holds the capture until the release, so a release outside it would still reach
    // the page.
    EXPECT_EQ(host->GetCapture(), web->GetSwnd());
    Mouse(hwnd, WM_LBUTTONUP, 50, 120);
    EXPECT_EQ(host->GetCapture(), 0u);
    // Still the one command from the first press; this one did not start a move.
    EXPECT_EQ(host->sysCommands.size(), 1u);
    ASSERT_EQ(mouseCalls.size(), 2u);
    EXPECT_EQ(mouseCalls[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(mouseCalls[0].y, 100);
    // Unlike the release that ends a move, this one is passed on, so the page sees a complete
    // click.
    EXPECT_EQ(mouseCalls[1].msg, WM_LBUTTONUP);
}

TEST_F(SWkeWebkitTest, FocusReachesTheView) {
    SWkeWebkit* web = MakeHost();
    ASSERT_NE(web, nullptr);
    web->SetFocus();
    // The engine's view has to be told about focus separately; the widget passes on both gaining
    // and losing it.
    EXPECT_TRUE(ViewOf(web).focused);
    web->KillFocus();
    EXPECT_FALSE(ViewOf(web).focused);
}

}  // namespace
