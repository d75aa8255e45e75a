/*
 * Tests the web dialog against a fake engine, so loads, failures, page sizes and script calls
 * happen exactly when a test says so. Run shows a dialog of one type and hands it to the test's
 * function from inside DoModal; that function plays the page through Call, the user through
 * Command and the engine through m_engine. Results come back as the dialog's size and state, its
 * end code, the addresses and texts caught by recorders, and the statistics events. Several of
 * these hooks are process-wide, so TearDown puts each of them back.
 */
#include "SDlgWke.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CStatisticsQueue.h"
#include "FakeStatistics.h"
#include "DpiQueries.h"
#include "FakeDpiQueries.h"
#include "FakeWebEngine.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "ProgramUiFixture.h"
#include "SWkeWebkit.h"
#include "ScreenScalePercent.h"
#include "Shell.h"
#include "TestWindow.h"
#include "UsageStatistics.h"

using SOUI::SDlgWke;
using SOUI::SHostDialog;
using SOUI::SStringW;
using SOUI::SWkeWebkit;
using testing_support::FakeWebEngine;

namespace {

// The trailing slash matters: page paths are appended directly to this base. The same text serves
// as an allowed origin.
constexpr const wchar_t* kServices = L"https://svc.test/";
constexpr const wchar_t* kFeedback = L"https://fb.test/";

class SDlgWkeTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        testing_support::WriteServicesIni(m_home, std::wstring(L"[BUILD]\r\nAppServiceBase=") + kServices +
                                                      L"\r\nFeedbackServiceBase=" + kFeedback +
                                                      L"\r\nFeedbackKey=k\r\n");
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        InitAccountServiceOnce(ProductIdentity::Load());
        // The dialogs are given a pointer to this member, so the table must live until TearDown
        // takes the engine away again.
        m_table = m_engine.Table();
        SWkeWebkit::SetEngine(&m_table);
        const wchar_t* origins[] = {kServices, kFeedback};
        m_table.wkeSetAllowedOrigins(origins, 2);
        // Both fakes are members; the queue calls the statistics one from its own thread.
        SetStatisticsInterfacesForTesting(&m_config, &m_statistics);
        win32::SetShellExecuteRecorder(
            [this](const std::wstring&, const std::wstring& file, const std::wstring&) { m_opened.push_back(file); });
        SDlgWke::SetClipboardSinkForTesting([this](const std::wstring& text) { m_copied.push_back(text); });
        // The register path is static and outlives a dialog, so one set by an earlier test would
        // show up in this one.
        SDlgWke::ResetRegisterPagePathForTesting();
    }
    void TearDown() override {
        SHostDialog::SetModalHook(nullptr);
        SDlgWke::SetClipboardSinkForTesting(nullptr);
        win32::SetShellExecuteRecorder(nullptr);
        // Events still queued are delivered to m_statistics, so the queue has to be empty before
        // the fake is withdrawn and destroyed.
        CStatisticsQueue::Instance().Drain();
        ResetStatisticsInterfacesForTesting();
        SWkeWebkit::SetEngine(nullptr);
        // Undoes the scale and the DPI values that some tests set, or later tests would be laid
        // out at 150 %.
        SetScreenScalePercentForTesting(0);
        SetDpiQueriesForTesting(nullptr);
        AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        ProgramUiFixture::TearDown();
    }

    // Runs a dialog of `type`; `inside` drives it once it is shown (messages it posts are
    // dispatched at once) and may end it with a code.
    INT_PTR Run(int type, const std::function<std::optional<INT_PTR>(SDlgWke&)>& inside) {
        SDlgWke dlg;
        dlg.SetType(type);
        // The hook captures `dlg` and `inside` by reference and stays installed after Run returns;
        // the next Run replaces it, and TearDown removes the last one.
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) {
            // Brings the layout up to date first, so `inside` can read sizes at once.
            dlg.UpdateLayout();
            // A value ends the dialog with that code. An empty optional leaves the modal loop
            // running until the dialog ends itself, so `inside` must then have asked for an end.
            return inside(dlg);
        });
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(m_owner.Handle());
    }
    static SWkeWebkit* Web(SDlgWke& dlg) { return dlg.FindChildByName2<SWkeWebkit>(L"wke_test"); }
    static wkeWebView View(SDlgWke& dlg) { return Web(dlg)->GetWebView(); }
    // Dereferences the result unchecked, so the dialog must already have a web view known to the
    // engine.
    const FakeWebEngine::View& ViewOf(SDlgWke& dlg) const { return *m_engine.Find(View(dlg)); }
    static SOUI::CSize Size(SDlgWke& dlg) {
        SOUI::CRect rc;
        dlg.GetWindowRect(&rc);
        return rc.Size();
    }
    static int Pad(SDlgWke& dlg) { return dlg.GetRoot()->GetPaddingPx().left; }
    // Rounds to the nearest pixel: 7 at 150 % is (1050 + 50) / 100 = 11, and 140 becomes 210.
    static int Scaled(SDlgWke& dlg, int value) { return (value * dlg.GetScale() + 50) / 100; }
    static void Command(SDlgWke& dlg, const wchar_t* name) {
        SOUI::SWindow* sender = dlg.FindChildByName(name);
        // Leaves only this helper, not the test, when the name is unknown. The assertion needs a
        // void function, which is why the lambdas that return a code use EXPECT instead.
        ASSERT_NE(sender, nullptr) << name;
        sender->FireCommand();
        win32::PumpPending();
    }
    // The page calls window.<name>(args...) from where it is.
    bool Call(SDlgWke& dlg, const std::string& name, std::vector<CJsArg> args) {
        // False means that the function did not run, as for a page outside the allowed origins.
        // The pump then lets an end request posted by the call take effect.
        const bool ran = m_engine.CallBound(View(dlg), name, std::move(args));
        win32::PumpPending();
        return ran;
    }
    std::vector<services_testing::SentEvent> Sent() {
        // Events are sent on the queue's thread, so without the drain the list could still lack
        // the latest ones.
        CStatisticsQueue::Instance().Drain();
        return m_statistics.Sent();
    }

    testing_support::ScopedDataHome m_home;
    FakeWebEngine m_engine;
    wkeFunctionTable m_table;
    services_testing::FakeServerConfig m_config;
    services_testing::FakeAccountStatistics m_statistics;
    testing_support::TestWindow m_owner;
    std::vector<std::wstring> m_opened;
    std::vector<std::wstring> m_copied;
};

TEST_F(SDlgWkeTest, EachTypeLoadsItsPageAndSizesItselfAtBothScales) {
    // Types 1 and 7, and 4 and 9, share a page and differ in the card. Type 10 alone loads from
    // the feedback address.
    const struct {
        int type;
        const wchar_t* page;  // the address up to its query
        bool card;            // a rounded card (corner 17)
    } kCases[] = {
        {1, L"https://svc.test/Index/UserLogin/DoMergeLogin?json=", false},
        {4, L"https://svc.test/Index/UserLogin/UserCenterNew?json=", false},
        {5, L"https://svc.test/Index/UserLogin/About?json=", false},
        {7, L"https://svc.test/Index/UserLogin/DoMergeLogin?json=", true},
        {8, L"https://svc.test/Index/UserLogin/DoRegister?json=", true},
        {9, L"https://svc.test/Index/UserLogin/UserCenterNew?json=", true},
        {10, L"https://fb.test/QuestionAdvice/questionAdvice?json=", false},
    };
    for (const int scale : {100, 150}) {
        SetScreenScalePercentForTesting(scale);
        // The scale setting and the DPI answers are changed together so that they agree: 150 %
        // goes with 96 * 150 / 100 = 144.
        SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(static_cast<UINT>(96 * scale / 100)));
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::to_string(scale) + "% type " + std::to_string(c.type));
            const INT_PTR end = Run(c.type, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
                EXPECT_EQ(dlg.GetScale(), scale);
                const int pad = Pad(dlg);
                EXPECT_EQ(pad, Scaled(dlg, 7));
                // Loading: the square of 140 plus the padding, the view not yet shown.
                EXPECT_TRUE(dlg.IsLoadingShown());
                // At 100 % this is 140 + 14 = 154 a side, at 150 % it is 210 + 22 = 232.
                EXPECT_EQ(Size(dlg), SOUI::CSize(Scaled(dlg, 140) + 2 * pad, Scaled(dlg, 140) + 2 * pad));
                const std::wstring url = dlg.GetPageUrl().str();
                // A match at position 0 means that the address starts with the expected page; what
                // follows json= is left open.
                EXPECT_EQ(url.rfind(c.page, 0), 0u) << testing::PrintToString(url);
                EXPECT_EQ(ViewOf(dlg).loads, std::vector<std::wstring>{url});
                // Failed: the error panel's square of 160.
                m_engine.FailLoad(View(dlg));
                win32::PumpPending();
                EXPECT_TRUE(dlg.IsErrorShown());
                // The error panel fills the dialog without padding: 160 a side at 100 %, 240 at
                // 150 %.
                EXPECT_EQ(Size(dlg), SOUI::CSize(Scaled(dlg, 160), Scaled(dlg, 160)));
                // Refresh: the table's size (400 x 400 pixels without an entry), no time-out.
                Command(dlg, L"btn_flush");
                const std::optional<SOUI::CSize> table = SDlgWke::TableSize(c.type);
                // A table entry is scaled, while the fallback of 400 is already in pixels and
                // stays the same at both scales.
                const SOUI::CSize want = table ? SOUI::CSize(Scaled(dlg, table->cx), Scaled(dlg, table->cy))
                                               : SOUI::CSize(400, 400);
                EXPECT_EQ(Size(dlg), SOUI::CSize(want.cx + 2 * pad, want.cy + 2 * pad));
                EXPECT_FALSE(dlg.IsErrorShown());
                EXPECT_FALSE(Web(dlg)->IsWatchEnabled());
                // The first load plus the refresh, so the button really asked the engine again.
                EXPECT_EQ(ViewOf(dlg).loads.size(), 2u);
                // Loaded: the page's own size plus the padding.
                m_engine.SetContentsSize(View(dlg), 500, 300);
                m_engine.FinishLoad(View(dlg), true);
                win32::PumpPending();
                EXPECT_EQ(dlg.GetLoadStatus(), 0);
                // The page reports pixels, so its size is not scaled again: at 150 % the dialog is
                // 522 x 322.
                EXPECT_EQ(Size(dlg), SOUI::CSize(500 + 2 * pad, 300 + 2 * pad));
                // The corner stays 17 at both scales.
                EXPECT_EQ(Web(dlg)->GetCorner(), c.card ? 17 : 0);
                return 77;
            });
            EXPECT_EQ(end, 77);
        }
    }
    // Seven types at two scales, each failing once, make 14. The successful refreshes add nothing.
    EXPECT_EQ(Sent().size(), 14u) << "one failure event per failed load";
}

TEST_F(SDlgWkeTest, FailureAndTimeOutShowTheErrorPanelAndReportOnceWhenStatisticsAreOn) {
    for (const wchar_t* statisticsSwitch : {L"1", L"0"}) {
        // Only the fake's answer changes here, not the installed interfaces, so the switch has to
        // be read again for each report.
        m_config.statisticsSwitch = statisticsSwitch;
        for (const bool timeOut : {false, true}) {
            SCOPED_TRACE(std::string(timeOut ? "time-out" : "failure") + " switch " +
                         (statisticsSwitch[0] == L'1' ? "on" : "off"));
            // The fake keeps events for the whole test, so each round counts from where the last
            // one ended.
            const size_t before = Sent().size();
            Run(SDlgWke::kLogin, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
                if (timeOut) {
                    // Each frame call stands for 10 ms: 3099 calls are 30.99 s and must not trip
                    // the limit, and the one after the check reaches 31 s.
                    for (int i = 0; i < 3099; ++i) Web(dlg)->OnNextFrame();
                    win32::PumpPending();
                    EXPECT_FALSE(dlg.IsErrorShown()) << "not before 31 s";
                    Web(dlg)->OnNextFrame();
                } else {
                    m_engine.FailLoad(View(dlg));
                }
                win32::PumpPending();
                // By now the failure has been handled. A late end must neither hide the panel nor
                // count as a second event.
                m_engine.FinishLoad(View(dlg), false);  // the engine's late end adds nothing
                win32::PumpPending();
                EXPECT_TRUE(dlg.IsErrorShown());
                EXPECT_EQ(dlg.GetLoadStatus(), SDlgWke::kNotLoaded);
                return 1;
            });
            const std::vector<services_testing::SentEvent> sent = Sent();
            // The list only grows, so the unsigned difference cannot wrap.
            ASSERT_EQ(sent.size() - before, statisticsSwitch[0] == L'1' ? 1u : 0u);
            if (sent.size() > before) {
                EXPECT_EQ(sent.back().code, L"3");
                EXPECT_NE(sent.back().json.find(L"load_web_page_fail"), std::wstring::npos);
            }
        }
    }
}

TEST_F(SDlgWkeTest, ADpiChangeLaysTheCurrentStateOutAgainWithoutAFailure) {
    Run(SDlgWke::kLogin, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
        // Deliberately unlike each size expected below, so a dialog that simply took the suggested
        // rectangle would fail.
        RECT suggested{0, 0, 300, 300};
        // While loading: the loading square at 150 %, no error, no event.
        dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        win32::PumpPending();
        EXPECT_EQ(dlg.GetScale(), 150);
        EXPECT_TRUE(dlg.IsLoadingShown());
        EXPECT_FALSE(dlg.IsErrorShown());
        const int pad = Pad(dlg);
        // 140 at 150 % is 210, and a padding of 11 on each side makes 232.
        EXPECT_EQ(Size(dlg), SOUI::CSize(210 + 2 * pad, 210 + 2 * pad));
        // Loaded: the page's size again after the next change.
        m_engine.SetContentsSize(View(dlg), 500, 300);
        m_engine.FinishLoad(View(dlg), true);
        win32::PumpPending();
        // Back to 96, which is 100 %, this time with a loaded page: the layout must return to the
        // page's size and not to the loading square.
        dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
        win32::PumpPending();
        EXPECT_EQ(dlg.GetScale(), 100);
        EXPECT_EQ(dlg.GetLoadStatus(), 0);
        EXPECT_FALSE(dlg.IsErrorShown());
        EXPECT_EQ(Size(dlg).cx, Web(dlg)->GetContentSize().cx + 2 * Pad(dlg));
        return 1;
    });
    // Neither change may pass for a failed load, so nothing has been reported.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SDlgWkeTest, ATypeWithoutAPageOpensInTheErrorStateWithoutAnEvent) {
    // Values below, between and above the types that have a page.
    for (const int type : {0, 2, 11, -1}) {
        SCOPED_TRACE(type);
        Run(type, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
            // The panel is up by the time the hook runs, without a load that could have failed;
            // that is why no event is expected either.
            EXPECT_TRUE(dlg.IsErrorShown());
            EXPECT_TRUE(dlg.GetPageUrl().IsEmpty());
            EXPECT_FALSE(dlg.IsLoadingShown());
            return 1;
        });
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SDlgWkeTest, EndCodesFollowThePageAndTheFirstRequestDecides) {
    // The end code is not always the page's code: on the login page 0, 1 and -2 pass through, -1
    // becomes 8 and -3 becomes 1. On the feedback page even 0 gives 8.
    const struct {
        int type;
        const char* function;
        int code;
        INT_PTR end;
    } kCases[] = {
        {1, "jsLoginDlgNotify", 0, 0},   {1, "jsLoginDlgNotify", 1, 1},  {1, "jsLoginDlgNotify", -1, 8},
        {1, "jsLoginDlgNotify", -2, -2}, {1, "jsLoginDlgNotify", -3, 1}, {4, "UserinfoDlgNotify", -2, -2},
        {5, "jsAboutDlgNotify", -1, 8},  {10, "fb_close", 0, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.code));
        const INT_PTR end = Run(c.type, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
            // Numbers from a script arrive as doubles, so the code is converted before it is
            // passed.
            EXPECT_TRUE(Call(dlg, c.function, {static_cast<double>(c.code), std::wstring()}));
            // A second request changes nothing.
            dlg.PostMessage(WM_CLOSE);
            win32::PumpPending();
            // Returning no code leaves the result to the page's request; a value here could cover
            // up a missing one.
            return std::nullopt;
        });
        EXPECT_EQ(end, c.end);
    }
    // The close button ends with 2, a code that none of the page calls above leads to, so the two
    // can be told apart.
    EXPECT_EQ(Run(1, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
                  Command(dlg, L"btn_close");
                  return std::nullopt;
              }),
              2);
    EXPECT_EQ(Run(1, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
                  Call(dlg, "jsCommonTipDlg", {});
                  return std::nullopt;
              }),
              2);
    // About: 0 and 1 do nothing.
    EXPECT_EQ(Run(5, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
                  Call(dlg, "jsAboutDlgNotify", {0.0});
                  Call(dlg, "jsAboutDlgNotify", {1.0});
                  return 55;
              }),
              55);
}

TEST_F(SDlgWkeTest, OnlyWebAddressesFromAnAllowedPageReachTheOpener) {
    // A web address by its form, but 15 characters longer than 1024 * 1024, so its length is the
    // one reason to refuse it.
    const std::wstring huge = L"https://x.test/" + std::wstring(1024 * 1024, L'a');
    Run(SDlgWke::kLogin, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
        // Other schemes and a bare local path: none of them may reach the system's opener.
        for (const std::wstring& bad : {std::wstring(L"file:///etc/passwd"), std::wstring(L"javascript:alert(1)"),
                                        std::wstring(L"smb://x"), std::wstring(L"/etc/passwd"), huge}) {
            Call(dlg, "jsLoginDlgNotify", {11.0, bad});
        }
        EXPECT_TRUE(m_opened.empty());
        Call(dlg, "jsLoginDlgNotify", {11.0, std::wstring(L"https://x.test/a b")});
        Call(dlg, "jsLoginDlgNotify", {11.0, std::wstring(L"https://x.test/help?a=1&b=\"2\"")});
        Call(dlg, "jsCopyTextData", {std::wstring(L"复制的文字")});
        // The address with a space was refused as well. The accepted one arrives unchanged, with
        // its quotation marks and its ampersand.
        EXPECT_EQ(m_opened, std::vector<std::wstring>{L"https://x.test/help?a=1&b=\"2\""});
        EXPECT_EQ(m_copied, std::vector<std::wstring>{L"复制的文字"});
        // The same page moved to another origin: its calls do nothing.
        m_engine.ChangeUrl(View(dlg), L"https://evil.test/login");
        // The functions are still bound, but the page's address is looked at when a call is made,
        // so moving away takes effect at once. Even code 1, which would end the dialog, does
        // nothing.
        EXPECT_FALSE(Call(dlg, "jsLoginDlgNotify", {11.0, std::wstring(L"https://x.test/b")}));
        EXPECT_FALSE(Call(dlg, "jsCopyTextData", {std::wstring(L"x")}));
        EXPECT_FALSE(Call(dlg, "jsLoginDlgNotify", {1.0}));
        EXPECT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_copied.size(), 1u);
        return 3;
    });
    // The feedback page opens through its own function.
    Run(SDlgWke::kFeedback, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
        Call(dlg, "fb_OpenUrl", {std::wstring(L"javascript:alert(1)")});
        Call(dlg, "fb_OpenUrl", {std::wstring(L"http://fb.test/faq")});
        return 3;
    });
    EXPECT_EQ(m_opened.back(), L"http://fb.test/faq");
    // The recorder is shared by both dialogs: one address from the login page and one from here.
    // Plain http is accepted too, and the script address left no entry.
    EXPECT_EQ(m_opened.size(), 2u);
}

TEST_F(SDlgWkeTest, RegisterAndLoginSwitchInPlaceAndOnlyAPlainPathBecomesTheRegisterPage) {
    // The order of the cases matters, because the path carries over from one dialog to the next.
    // The first sets Index/Reg/New, the following four are refused and keep it, and the last one
    // replaces it. An accepted path gains a question mark, which is also why text with its own
    // query is refused.
    const struct {
        const wchar_t* text;
        const wchar_t* path;  // the register path afterwards
    } kCases[] = {
        {L"Index/Reg/New", L"Index/Reg/New?"},
        {L"", L"Index/Reg/New?"},  // empty keeps the previous one
        {L"../../admin", L"Index/Reg/New?"},
        {L"Index/Reg?x=1", L"Index/Reg/New?"},
        {L"/abs/path", L"Index/Reg/New?"},
        {L"Index/Reg_2", L"Index/Reg_2?"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        Run(SDlgWke::kLogin, [&](SDlgWke& dlg) -> std::optional<INT_PTR> {
            // Code 12 asks for the registration page and carries the path as its text. A refused
            // text still switches the page, using the path kept from before.
            EXPECT_TRUE(Call(dlg, "jsLoginDlgNotify", {12.0, std::wstring(c.text)}));
            EXPECT_EQ(dlg.GetType(), SDlgWke::kRegister);
            EXPECT_TRUE(dlg.IsLoadingShown());
            EXPECT_EQ(dlg.GetPageUrl().str().rfind(std::wstring(kServices) + c.path + L"json=", 0), 0u);
            // Back to login from the registration page, in the same dialog.
            EXPECT_TRUE(Call(dlg, "jsLoginDlgNotify", {14.0}));
            // Coming back gives a login type of its own, not the kLogin the dialog started with.
            EXPECT_EQ(dlg.GetType(), SDlgWke::kLoginFromPage);
            return 1;
        });
        // Read after the dialog has been destroyed, which shows that the path is held by the class
        // and not by the dialog.
        EXPECT_EQ(SDlgWke::RegisterPagePath(), c.path);
    }
}

}  // namespace
