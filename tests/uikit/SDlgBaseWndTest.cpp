/*
 * Exercises SDlgBaseWnd through real window handles: a test builds a window from an XML layout,
 * sends it Win32 messages and reads back its rectangle, scale, style pools or the log its parts
 * wrote. The fixture supplies the kit application, two layouts and the recording handlers, which
 * share one log so that the order of calls across parts can be compared as a list. Layouts, DPI
 * fakes and tooltip factories have to be in place before the window is created. WM_INITDIALOG is
 * sent by hand where a test needs the first scaling or the dispatcher flush.
 */
#include "SDlgBaseWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountingTipFactory.h"
#include "DpiQueries.h"
#include "FakeDpiQueries.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "ProgramUiFixture.h"
#include "RecordingPartHandler.h"
#include "SCtrlPart.h"
#include "SMgrTooltip.h"
#include "STooltipCmn.h"
#include "UiDispatcher.h"
#include "UiDispatcherFixture.h"
#include "VersionInfo.h"

using SOUI::CSize;
using SOUI::SCtrlPart;
using SOUI::SDlgBaseWnd;
using SOUI::SStringW;
using SOUI::SWindow;
using uikit_testing::RecordingPartHandler;

namespace {

using Log = std::vector<std::wstring>;

// The class cls_a differs by theme and cls_c exists under dark alone, so a lookup shows which
// theme was taken. The sizes are the base of the numbers below: 500 x 300 with a minimum of 400 x
// 200.
constexpr char kDlgBaseWndLayout[] = R"(<SOUI title="test" size="500,300" minsize="400,200">
  <themeStyle>
    <style theme="panda"><class name="cls_a" colorBkgnd="#222222FF"/></style>
    <style theme="default"><class name="cls_a" colorBkgnd="#111111FF"/><class name="cls_b" alpha="9"/></style>
    <style theme="dark"><class name="cls_c" colorBkgnd="#333333FF"/></style>
  </themeStyle>
  <root>
    <part name="part1"/>
    <part name="part2"/>
    <part name="part3"/>
    <window name="styled" class="cls_a"/>
  </root>
</SOUI>)";

// The counterpart without a themeStyle and without a minsize, for checking that the window does
// nothing where the layout gives it nothing to work with.
constexpr char kPlainLayout[] = R"(<SOUI size="300,100"><root><window name="w"/></root></SOUI>)";

// The rectangle starts zeroed, so a handle that GetWindowRect rejects yields 0 x 0 and fails the
// size comparison instead of comparing stack garbage.
CSize WindowSize(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return CSize(rc.right - rc.left, rc.bottom - rc.top);
}

RECT WindowRect(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

class SDlgBaseWndTest : public testing_support::UiDispatcherFixture {
protected:
    void SetUp() override {
        UiDispatcherFixture::SetUp();
        // The names registered here are the ones that MakeWindow's "LAYOUT:" strings refer to, so
        // both must exist before a window is created.
        m_kit.AddXml("layout", "test_wnd", kDlgBaseWndLayout);
        m_kit.AddXml("layout", "plain_wnd", kPlainLayout);
    }
    void TearDown() override {
        // Drops a fake that a test may have installed, so that its DPI does not carry over into
        // the next test.
        SetDpiQueriesForTesting(nullptr);
        UiDispatcherFixture::TearDown();
    }

    // A window of the test layout at (100, 100), 500 x 300.
    std::unique_ptr<SDlgBaseWnd> MakeWindow(const wchar_t* layout = L"LAYOUT:test_wnd") {
        auto wnd = std::make_unique<SDlgBaseWnd>(layout);
        // Width and height are passed as 0 and the layout's size takes effect. EXPECT is used
        // because the ASSERT macros return without a value and cannot stand in a function that
        // returns the window.
        EXPECT_NE(wnd->Create(nullptr, WS_POPUP, 0, 100, 100, 0, 0), nullptr);
        return wnd;
    }

    void AttachParts(SDlgBaseWnd& host) {
        // The parts are looked up by name, so the window must already be created. They register in
        // list order, which makes m_handlers[1] the handler of part2.
        uikit_testing::AttachRecordingParts(host, {L"part1", L"part2", L"part3"}, &m_log, &m_handlers);
    }

    uikit_testing::KitTestApp m_kit;
    // Declared before m_handlers because the handlers hold a pointer to it: members are destroyed
    // in reverse order, so the log outlives its writers.
    Log m_log;
    std::vector<std::unique_ptr<RecordingPartHandler>> m_handlers;
};

}  // namespace

TEST_F(SDlgBaseWndTest, ThemeClassesOfTheCurrentThemeResolveWhileTheWidgetsAreMade) {
    SOUI::SStylePoolMgr& mgr = m_kit.App().GetStylePoolMgr();
    {
        // The inner block ends the window's life before the last check, while mgr belongs to the
        // application and stays valid.
        auto wnd = MakeWindow();
        SStringW bkgnd;
        ASSERT_TRUE(wnd->FindChildByName(L"styled")->GetAttribute(L"colorBkgnd", &bkgnd));
        // The value comes from the default theme, although panda's cls_a (#222222FF) stands first
        // in the layout.
        EXPECT_EQ(bkgnd, L"#111111FF");
        EXPECT_TRUE(wnd->GetThemeStylePool().HasStyle(L"cls_b"));
        EXPECT_FALSE(wnd->GetThemeStylePool().HasStyle(L"cls_c"));
        EXPECT_TRUE(mgr.HasStylePool(&wnd->GetThemeStylePool()));
        EXPECT_EQ(mgr.GetCount(), 1);
    }
    EXPECT_EQ(mgr.GetCount(), 0);  // the destructor took the pool off the stack
}

TEST_F(SDlgBaseWndTest, ReinitialisingReplacesTheThemeClasses) {
    auto wnd = MakeWindow();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<SOUI><themeStyle><style theme="default"><class name="cls_new"/></style>
                                   </themeStyle><root/></SOUI>)"));
    // The first layout left cls_a and cls_b in the pool. A count of 1 afterwards shows that they
    // were replaced and not added to, and the manager's count of 1 that the pool was not stacked
    // twice.
    wnd->InitFromXml(doc.document_element());
    EXPECT_EQ(wnd->GetThemeStylePool().GetCount(), 1);
    EXPECT_TRUE(wnd->GetThemeStylePool().HasStyle(L"cls_new"));
    EXPECT_EQ(m_kit.App().GetStylePoolMgr().GetCount(), 1);
}

TEST_F(SDlgBaseWndTest, ALayoutWithoutThemeStylesPushesNoPool) {
    auto wnd = MakeWindow(L"LAYOUT:plain_wnd");
    EXPECT_TRUE(wnd->GetThemeStylePool().IsEmpty());
    EXPECT_EQ(m_kit.App().GetStylePoolMgr().GetCount(), 0);
}

TEST_F(SDlgBaseWndTest, CommandsReachEveryPartInRegistrationOrder) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    // The wParam 14 splits into low word 14, the id, and high word 0, the code. The handlers log
    // code, id and lParam in that order, hence "command 0 14 0".
    EXPECT_EQ(SendMessageW(wnd->GetHwnd(), WM_COMMAND, 14, 0), 0);
    EXPECT_EQ(m_log, (Log{L"part1:command 0 14 0", L"part2:command 0 14 0", L"part3:command 0 14 0"}));
}

TEST_F(SDlgBaseWndTest, APartThatHandlesAMessageStopsTheFanOutAndTheSenderGetsZero) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    // Makes part2 claim both messages. Its answer of 1234 is there to show that the handler's
    // result is not passed on: SendMessageW still returns 0.
    m_handlers[1]->handled = {WM_USER + 5, WM_COPYDATA};
    m_handlers[1]->answer = 1234;

    // WM_USER is 1024, so the log shows 1029. part1 hears the message because it comes before the
    // part that claims it, and part3 is not asked.
    EXPECT_EQ(SendMessageW(wnd->GetHwnd(), WM_USER + 5, 0, 0), 0);
    EXPECT_EQ(m_log, (Log{L"part1:message 1029", L"part2:message 1029"}));

    m_log.clear();
    char bytes[] = "abc";
    // The payload is 4 bytes, "abc" with its terminator. The logged 3 is the wParam, not the 7 in
    // the structure.
    COPYDATASTRUCT cds{7, sizeof bytes, bytes};
    EXPECT_EQ(SendMessageW(wnd->GetHwnd(), WM_COPYDATA, 3, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_EQ(m_log, (Log{L"part1:copydata 3", L"part2:copydata 3"}));
}

TEST_F(SDlgBaseWndTest, TimersReachEveryPart) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    SendMessageW(wnd->GetHwnd(), WM_TIMER, 5, 0);
    EXPECT_EQ(m_log, (Log{L"part1:timer 5", L"part2:timer 5", L"part3:timer 5"}));
}

TEST_F(SDlgBaseWndTest, UnregisteredPartsHearNothingAndDuplicatesHearTwice) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    SWindow* part2 = wnd->FindChildByName(L"part2");
    SWindow* part3 = wnd->FindChildByName(L"part3");
    // The list goes from 1,2,3 to 1,3, stays so at the second removal, and becomes 1,3,2,3 after
    // the two registrations. Registering appends without looking for an existing entry.
    wnd->UnregisterPart(part2);
    wnd->UnregisterPart(part2);  // absent: ignored
    wnd->RegisterPart(part2);
    wnd->RegisterPart(part3);
    SendMessageW(wnd->GetHwnd(), WM_COMMAND, 1, 0);
    EXPECT_EQ(m_log, (Log{L"part1:command 0 1 0", L"part3:command 0 1 0", L"part2:command 0 1 0",
                          L"part3:command 0 1 0"}));

    // The first registration goes; the others keep their order.
    m_log.clear();
    // Takes the earlier part3 out of 1,3,2,3 and leaves 1,2,3. Removing the later one would have
    // given 1,3,2.
    wnd->UnregisterPart(part3);
    SendMessageW(wnd->GetHwnd(), WM_COMMAND, 1, 0);
    EXPECT_EQ(m_log, (Log{L"part1:command 0 1 0", L"part2:command 0 1 0", L"part3:command 0 1 0"}));
}

TEST_F(SDlgBaseWndTest, PartsThatLeaveDuringTheFanOutHearNothingMore) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    SWindow* part3 = wnd->FindChildByName(L"part3");
    // part1 unregisters part3 while the command is on its way.
    struct Unregisterer : RecordingPartHandler {
        Unregisterer(SCtrlPart* part, Log* log, SDlgBaseWnd* host, SWindow* victim)
            : RecordingPartHandler(part, log, L"part1"), m_host(host), m_victim(victim) {}
        // Logs first and then removes the victim, so the log shows that part1 was reached and the
        // removal happens in the middle of the walk.
        void OnCommand(WORD code, WORD id, LPARAM lParam) override {
            RecordingPartHandler::OnCommand(code, id, lParam);
            m_host->UnregisterPart(m_victim);
        }
        SDlgBaseWnd* m_host;
        SWindow* m_victim;
    };
    auto* part1 = wnd->FindChildByName2<SCtrlPart>(L"part1");
    Unregisterer unregisterer(part1, &m_log, wnd.get(), part3);
    // Takes the place of the recording handler that AttachParts gave part1; the other two parts
    // keep theirs.
    part1->SetPartHandler(&unregisterer);
    // part2 must still be reached although the list shrinks during the walk, and part3 must not be
    // called although it was registered when the walk began.
    SendMessageW(wnd->GetHwnd(), WM_COMMAND, 2, 0);
    EXPECT_EQ(m_log, (Log{L"part1:command 0 2 0", L"part2:command 0 2 0"}));
}

TEST_F(SDlgBaseWndTest, ADestroyedPartIsSkipped) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    // The part is destroyed without UnregisterPart being called, so its registration alone must
    // not lead the window to call it.
    ASSERT_TRUE(wnd->GetRoot()->DestroyChild(wnd->FindChildByName(L"part2")));
    SendMessageW(wnd->GetHwnd(), WM_COMMAND, 2, 0);
    EXPECT_EQ(m_log, (Log{L"part1:command 0 2 0", L"part3:command 0 2 0"}));
}

TEST_F(SDlgBaseWndTest, InitialisationIsNotFannedOut) {
    auto wnd = MakeWindow();
    AttachParts(*wnd);
    SendMessageW(wnd->GetHwnd(), WM_INITDIALOG, 0, 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SDlgBaseWndTest, InitialisationFlushesTheDispatchersQueue) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(3);
    int runs = 0;
    // The handler takes ownership and hands back a plain pointer, which stays usable while the
    // message is outstanding. The callback counts its runs, so a message that ran twice would
    // show.
    DispatcherMessage* message = handler->AddMessage(std::make_unique<DispatcherMessage>(
        3, 1, [&runs](LONG_PTR, LONG_PTR, LONG_PTR) -> LRESULT { return ++runs; }, 0, 0, 0, false));
    dispatcher.Dispatch(3, message, false);
    EXPECT_EQ(runs, 0);  // no window yet: queued

    auto wnd = MakeWindow();
    AttachParts(*wnd);
    // Must come before WM_INITDIALOG: until a target is set, the dispatcher has no window to
    // deliver the queue to.
    dispatcher.SetTargetWindow(wnd->GetHwnd());
    SendMessageW(wnd->GetHwnd(), WM_INITDIALOG, 0, 0);
    // The flushed message is checked after pumping, so it may arrive through the message queue and
    // need not have run inside SendMessageW.
    win32::PumpPending();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(handler->IsOutstanding(1));
    EXPECT_TRUE(m_log.empty());  // 31027 is the window's own, never a part's
}

TEST_F(SDlgBaseWndTest, DispatcherMessagesRunOnlyWhenOutstandingAtTheTargetWindow) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(4);
    int runs = 0;
    // Returns the raw pointer because the tests below send it as an LPARAM themselves, bypassing
    // Dispatch, to exercise the window's own checks.
    const auto add = [&](int key) {
        return handler->AddMessage(std::make_unique<DispatcherMessage>(
            4, key, [&runs](LONG_PTR, LONG_PTR, LONG_PTR) -> LRESULT { return ++runs; }, 0, 0, 0, false));
    };
    auto wnd = MakeWindow();
    auto other = MakeWindow(L"LAYOUT:plain_wnd");
    AttachParts(*wnd);
    const HWND hwnd = wnd->GetHwnd();

    DispatcherMessage* pending = add(1);
    // Not the target yet: nothing runs, the message stays outstanding.
    dispatcher.SetTargetWindow(other->GetHwnd());
    EXPECT_EQ(SendMessageW(hwnd, kUiDispatcherMessage, 4, reinterpret_cast<LPARAM>(pending)), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(handler->IsOutstanding(1));

    dispatcher.SetTargetWindow(hwnd);
    // A valid address that is no DispatcherMessage. The window has to recognise a message by
    // comparing the pointer with the outstanding ones, before reading anything through it.
    int forged = 0;
    const struct {
        const char* what;
        WPARAM handlerId;
        LPARAM message;
        int runsAfter;
    } kCases[] = {
        {"unknown handler id", 99, reinterpret_cast<LPARAM>(pending), 0},
        {"forged pointer", 4, reinterpret_cast<LPARAM>(&forged), 0},
        {"null pointer", 4, 0, 0},
        {"outstanding message", 4, reinterpret_cast<LPARAM>(pending), 1},
        {"stale pointer: already run and freed", 4, reinterpret_cast<LPARAM>(pending), 1},
    };
    // The rows depend on their order: they share one pending message and runsAfter is cumulative.
    // The fourth row runs and frees it, so the fifth sends the same address and the count stays 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SendMessageW(hwnd, kUiDispatcherMessage, c.handlerId, c.message), 0);
        EXPECT_EQ(runs, c.runsAfter);
    }
    EXPECT_FALSE(handler->IsOutstanding(1));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SDlgBaseWndTest, FirstScaleGrowsTheWindowAroundItsCentre) {
    // At 144 dpi the scale is 144 / 96 = 150 percent, so 500 x 300 becomes 750 x 450 around the
    // centre (350, 250): left is 350 - 375 = -25 and top 250 - 225 = 25. With minsize 600 x 350
    // the minimum scales to 900 x 525. The corner still comes from 750 x 450, and the window
    // extends right and down to (875, 550).
    const struct {
        const char* what;
        UINT dpi;
        const char* minsize;
        RECT want;
        int scale;
    } kCases[] = {
        {"96 dpi: nothing moves", 96, "400,200", {100, 100, 600, 400}, 100},
        {"144 dpi: 150 percent", 144, "400,200", {-25, 25, 725, 475}, 150},
        {"minimum size wins", 144, "600,350", {-25, 25, 875, 550}, 150},
        {"110 dpi lowers to 100", 110, "400,200", {100, 100, 600, 400}, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each round registers its own text under the same name, so the window made in that round
        // must get the latest minsize.
        m_kit.AddXml("layout", "scaled", std::string("<SOUI size=\"500,300\" minsize=\"") + c.minsize +
                                             "\"><root><window name=\"child\"/></root></SOUI>");
        // Installed before the window exists, so that both creation and WM_INITDIALOG see the DPI
        // of this row.
        SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(c.dpi));
        auto wnd = MakeWindow(L"LAYOUT:scaled");
        SendMessageW(wnd->GetHwnd(), WM_INITDIALOG, 0, 0);
        const RECT rc = WindowRect(wnd->GetHwnd());
        EXPECT_EQ(rc.left, c.want.left);
        EXPECT_EQ(rc.top, c.want.top);
        EXPECT_EQ(rc.right, c.want.right);
        EXPECT_EQ(rc.bottom, c.want.bottom);
        EXPECT_EQ(wnd->GetScale(), c.scale);
        EXPECT_EQ(wnd->FindChildByName(L"child")->GetScale(), c.scale);
    }
}

TEST_F(SDlgBaseWndTest, PixelLayoutsAreNotScaled) {
    // Must precede the window's creation. 192 dpi would otherwise mean 200 percent, that is 600 x
    // 200 for this layout.
    m_kit.App().SetDefaultUnit(SOUI::SLayoutSize::px);
    SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(192));
    auto wnd = MakeWindow(L"LAYOUT:plain_wnd");
    SendMessageW(wnd->GetHwnd(), WM_INITDIALOG, 0, 0);
    SendMessageW(wnd->GetHwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), 0);
    EXPECT_EQ(wnd->GetScale(), 100);
    EXPECT_EQ(WindowSize(wnd->GetHwnd()), CSize(300, 100));
}

TEST_F(SDlgBaseWndTest, DpiChangeTakesTheNamedScaleAtTheSuggestedCorner) {
    auto wnd = MakeWindow();
    RECT suggested{10, 20, 30, 40};  // only the corner counts
    // 168 / 96 is 175 percent, so 500 x 300 becomes 875 x 525. The suggested rectangle measures 20
    // x 20, which shows that its size is ignored.
    SendMessageW(wnd->GetHwnd(), WM_DPICHANGED, MAKEWPARAM(168, 168), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(wnd->GetScale(), 175);
    const RECT rc = WindowRect(wnd->GetHwnd());
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(WindowSize(wnd->GetHwnd()), CSize(875, 525));

    // Without a rectangle the window keeps its corner.
    SendMessageW(wnd->GetHwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    EXPECT_EQ(wnd->GetScale(), 100);
    EXPECT_EQ(WindowRect(wnd->GetHwnd()).left, 10);
    // Exactly the layout's size again: going up to 175 percent and back leaves no rounding error
    // behind.
    EXPECT_EQ(WindowSize(wnd->GetHwnd()), CSize(500, 300));
}

TEST_F(SDlgBaseWndTest, ApplyingTheCurrentScaleNeitherMovesNorResizes) {
    auto wnd = MakeWindow();
    const RECT elsewhere{0, 0, 50, 50};
    // The window already has scale 100, so even a rectangle with another corner and size must have
    // no effect.
    wnd->ApplyScale(100, &elsewhere);
    const RECT rc = WindowRect(wnd->GetHwnd());
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 100);
    EXPECT_EQ(WindowSize(wnd->GetHwnd()), CSize(500, 300));
}

TEST_F(SDlgBaseWndTest, DisplayChangeKeepsAShortWindowAtItsMinimumWithinTheScreen) {
    // The layout's minimum is 400 x 200, and a height below 200 is what triggers the correction.
    // Each side is then raised to its minimum, capped by the screen: 300 x 150 on a 350 x 180
    // screen becomes 350 x 180. A width of 500 is kept. In the last row nothing is too short, so
    // the 100 x 100 screen does not shrink the window.
    const struct {
        const char* what;
        CSize size, screen, want;
    } kCases[] = {
        {"tall enough", {300, 250}, {1920, 1080}, {300, 250}},  // a narrow window alone is left
        {"both below", {300, 150}, {1920, 1080}, {400, 200}},
        {"both below, small screen", {300, 150}, {350, 180}, {350, 180}},
        {"only short", {500, 150}, {1920, 1080}, {500, 200}},
        {"at the minimum", {400, 200}, {100, 100}, {400, 200}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto wnd = MakeWindow();
        wnd->SetWindowPos(nullptr, 40, 50, c.size.cx, c.size.cy, SWP_NOZORDER);
        // The wParam is the colour depth; the lParam carries the screen's width in its low word
        // and the height in its high word.
        EXPECT_EQ(SendMessageW(wnd->GetHwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(c.screen.cx, c.screen.cy)), 0);
        EXPECT_EQ(WindowSize(wnd->GetHwnd()), c.want);
        EXPECT_EQ(WindowRect(wnd->GetHwnd()).left, 40);
        EXPECT_EQ(WindowRect(wnd->GetHwnd()).top, 50);
    }
}

TEST_F(SDlgBaseWndTest, DisplayChangeWithoutMinimumSizeChangesNothing) {
    auto wnd = MakeWindow(L"LAYOUT:plain_wnd");
    wnd->SetWindowPos(nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_NOMOVE);
    SendMessageW(wnd->GetHwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    EXPECT_EQ(WindowSize(wnd->GetHwnd()), CSize(10, 10));
}

TEST_F(SDlgBaseWndTest, DestroyRunsTheKitsDestroyHandling) {
    auto wnd = MakeWindow();
    const HWND hwnd = wnd->GetHwnd();
    // Without this precondition the empty list at the end would prove nothing.
    ASSERT_EQ(m_kit.App().GetHosts().size(), 1u);
    wnd->DestroyWindow();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(m_kit.App().GetHosts().empty());
}

TEST_F(SDlgBaseWndTest, TheTooltipManagerTakesTheKitsTooltipsPlaceFromCreateToDestroy) {
    // Loaded before the window is created, because the default tooltip is made along with it, and
    // released at the end, once the windows are gone.
    SOUI::GlobalUiResources globals;  // the default tooltip's own layout
    SOUI::LoadGlobalUiResources(globals, nullptr, L"default");
    auto factory = std::make_shared<uikit_testing::CountingTipFactory>();
    // The application must have the factory before Create. The test keeps its own reference, so
    // the counters can be read after the window is gone.
    m_kit.App().SetToolTipFactory(factory);
    SOUI::SMessageLoop* loop = m_kit.App().GetMsgLoop();

    auto wnd = MakeWindow();
    auto* manager = dynamic_cast<SOUI::SMgrTooltip*>(wnd->GetToolTip());
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(uikit_testing::IsFilterOf(loop, manager));
    ASSERT_NE(dynamic_cast<SOUI::STooltipCmn*>(manager->GetDefaultToolTip()), nullptr);
    // Kept as a handle because the tooltip object itself cannot be asked once the window has been
    // destroyed.
    const HWND defaultTip = dynamic_cast<SOUI::STooltipCmn*>(manager->GetDefaultToolTip())->GetHwnd();
    // The window's own kit tooltip went back to the factory; the default tooltip window keeps its.
    EXPECT_EQ(factory->created, 2);
    EXPECT_EQ(factory->destroyed, 1);

    wnd->DestroyWindow();
    EXPECT_EQ(wnd->GetToolTip(), nullptr);
    EXPECT_FALSE(loop->RemoveMessageFilter(manager));  // compared only: the manager is gone
    EXPECT_FALSE(IsWindow(defaultTip));
    EXPECT_EQ(factory->destroyed, factory->created);
    // Deleting the object after DestroyWindow must not give a tooltip back a second time, so the
    // counts still match.
    wnd.reset();
    EXPECT_EQ(factory->destroyed, factory->created);
    SOUI::ReleaseGlobalUiResources(globals);
}

TEST_F(SDlgBaseWndTest, WithTheSwapFlagOffTheKitsTooltipStays) {
    auto wnd = std::make_unique<SDlgBaseWnd>(L"LAYOUT:test_wnd");
    // The flag has to be set before Create, where the swap takes place, which is why MakeWindow
    // cannot be used here.
    wnd->SetSwapToolTip(false);
    ASSERT_NE(wnd->Create(nullptr, WS_POPUP, 0, 100, 100, 0, 0), nullptr);
    EXPECT_TRUE(wnd->HasDefaultToolTip());
    EXPECT_EQ(dynamic_cast<SOUI::SMgrTooltip*>(wnd->GetToolTip()), nullptr);
}

TEST_F(SDlgBaseWndTest, DeletingAWindowThatStillLivesTakesItsTooltipManagerOutOfTheLoop) {
    auto wnd = MakeWindow();
    SOUI::IToolTip* manager = wnd->GetToolTip();
    ASSERT_NE(dynamic_cast<SOUI::SMgrTooltip*>(manager), nullptr);
    // DestroyWindow is not called first, so the destructor alone has to take the filter out. A
    // filter left behind would have the loop call into a deleted manager.
    wnd.reset();
    EXPECT_FALSE(m_kit.App().GetMsgLoop()->RemoveMessageFilter(manager));  // compared only
}
