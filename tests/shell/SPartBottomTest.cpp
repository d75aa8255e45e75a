/*
 * Checks the bottom band's logic with fired events in place of real input. MakeBottom builds the
 * band from an ini text that stands for the server's and the user's settings; the tests then fire
 * clicks or page notifications and read the results from the host's commands, the library trace,
 * the page's recorded loads and scripts, and the recorded shell calls. Much of it concerns what
 * must not happen: odd versions, addresses, status texts and foreign pages have to leave the band
 * unchanged.
 */
#include "SPartBottom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BottomPartFixture.h"
#include "EventWkeNotify.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "SPartCaption.h"
#include "SSkinObjBase.h"

using shell_testing::BottomPartFixture;
using shell_testing::TestBottom;
using SOUI::SWindow;

namespace {

using SPartBottomTest = BottomPartFixture;

// An empty name means the window has no skin. `w` itself must not be null.
std::wstring SkinName(const SWindow* w) { return w->GetSkin() != nullptr ? w->GetSkin()->GetName().str() : L""; }

// A click as the button fires it.
void Click(SWindow* button) {
    SOUI::EventCmd evt(button);
    button->FireEvent(evt);
    // The button's handler may post its command instead of running it at once, so the queue is
    // emptied before the caller looks at the result.
    win32::PumpPending();
}

// Nothing is pumped here, so the view's visibility has to change while the event is being fired.
void Notify(SOUI::SWkeWebkit* view, int code) {
    SOUI::EventWkeNotify evt(view);
    evt.code = code;
    view->FireEvent(evt);
}

// A comparison as text would get two of these wrong: "1000" sorts before "305" and would hide the
// button, "4" sorts after it and would show it. Texts that are not plain numbers, such as "305a"
// and "10..1", count as no update.
TEST_F(SPartBottomTest, VersionTextAndUpdateButtonFollowTheServersLatestVersionAsNumbers) {
    // The local version is "305"; the update check compares the same way, so the button shows
    // exactly when a manual check would offer an update.
    const struct {
        const wchar_t* latest;
        bool shown;
    } kCases[] = {{L"306", true}, {L"1000", true}, {L"305", false}, {L"304", false}, {L"4", false},
                  {L"", false},   {L"abc", false}, {L"305a", false}, {L"10..1", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.latest)));
        MakeBottom(std::wstring(L"[SERVER]\r\nLatestVersion=") + c.latest + L"\r\n");
        EXPECT_EQ(m_host->FindChildByName(L"btn_update")->IsVisible(), c.shown);
        EXPECT_EQ(m_host->FindChildByName(L"version")->GetWindowText(), L"版本号：v3.0.5");
        EXPECT_TRUE(m_bottom->IsInitialised());
    }
}

TEST_F(SPartBottomTest, ButtonSkinsAreStoredBeforeInitialisationAndAppliedAfterIt) {
    MakeBottom(L"");
    // The own_ names were set before initialisation, so finding them on the buttons proves that
    // the stored names were applied.
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_web")), L"own_btn_web");
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_customer")), L"own_btn_customer");
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_update")), L"own_btn_update");
    // After initialisation a new name reaches its button at once; empty names change nothing.
    m_bottom->SetButtonSkins(L"", L"gs_btn_customer", L"");
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_web")), L"own_btn_web");
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_customer")), L"gs_btn_customer");

    // Before initialisation only the stored name changes.
    auto* part = m_host->FindChildByName2<SOUI::SCtrlPart>(L"part_bottom");
    // A second part over the same host that is never initialised. Its setter may change only its
    // own stored name; the button on the host keeps the skin that m_bottom gave it.
    TestBottom fresh(m_host.get(), part, L"");
    fresh.SetButtonSkins(L"", L"x", L"");
    EXPECT_EQ(fresh.GetWebSkin(), L"gs_btn_web");
    EXPECT_EQ(fresh.GetCustomerSkin(), L"x");
    EXPECT_EQ(fresh.GetUpdateSkin(), L"gs_btn_update");
    EXPECT_EQ(SkinName(m_host->FindChildByName(L"btn_customer")), L"gs_btn_customer");
}

TEST_F(SPartBottomTest, AdvertisementPageLoadsOnlyWhenSwitchedOnAndShowsOnlyOnceLoaded) {
    MakeBottom(L"[SERVER]\r\nAdEnabled=0\r\n");
    EXPECT_FALSE(AdView()->IsVisible());
    // Switched off, the part does not even ask for the page's address.
    EXPECT_EQ(m_bottom->addressAsked, 0);
    EXPECT_TRUE(AdPage().loads.empty());
    // Off, the library is still loaded and the page function still bound.
    EXPECT_NE(Trace().find("adv RegisterUI\n"), std::string::npos);
    EXPECT_TRUE(m_engine.IsBound("adClick"));

    MakeBottom(L"[SERVER]\r\nAdEnabled=1\r\n");
    EXPECT_EQ(AdPage().loads, std::vector<std::wstring>({kAdPage}));
    EXPECT_FALSE(AdView()->IsVisible());
    int seen = 0;
    // Counts the notifications that get past the part's own handler. Six steps are fired, so 6
    // below means that none was swallowed.
    AdView()->GetEventSet()->subscribeEvent(SOUI::EVT_WKE_NOTIFY, SOUI::FunctorSlot([&](SOUI::EventArgs*) {
                                                ++seen;
                                                return true;
                                            }));
    // Code 1 shows the view and 2 hides it; 5 leaves a shown view shown. Codes 3 and 7 arrive
    // while the view is hidden and must not show it. The last 1 proves that a hidden view can come
    // back.
    const struct {
        int code;
        bool visible;
    } kSteps[] = {{3, false}, {1, true}, {5, true}, {2, false}, {7, false}, {1, true}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.code);
        Notify(AdView(), s.code);
        EXPECT_EQ(AdView()->IsVisible() != FALSE, s.visible);
    }
    // The part never consumes the view's notifications.
    EXPECT_EQ(seen, 6);
}

TEST_F(SPartBottomTest, AnAddressThatIsNotAWebAddressIsNeverLoaded) {
    for (const wchar_t* address : {L"", L"file:///etc/passwd", L"javascript:alert(1)", L"smb://x/ad"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(address)));
        // The advertisement is switched on here, so the address is the one reason left for not
        // loading.
        MakeBottom(L"[SERVER]\r\nAdEnabled=1\r\n", address);
        EXPECT_TRUE(AdPage().loads.empty());
        EXPECT_FALSE(AdView()->IsVisible());
    }
}

TEST_F(SPartBottomTest, HostileStatusReachesThePageAsOneExactScriptCall) {
    MakeBottom(L"[SERVER]\r\nAdEnabled=1\r\n[USER]\r\nUserId=u-42\r\n");
    // The page has to count as loaded before a script can be run in it.
    m_engine.FinishLoad(AdView()->GetWebView(), true);
    // The status has to stay one string literal inside the call. A quote gets a backslash, so it's
    // becomes it\'s; a backslash is doubled; line ends become \r and \n; angle brackets become
    // \x3C and \x3E, so a status cannot close a script element. The C++ literals below double each
    // backslash once more.
    const struct {
        std::wstring status;
        std::wstring script;
    } kCases[] = {
        {L"shown", L"adStatus('shown')"},
        {L"it's", L"adStatus('it\\'s')"},
        {L"a\\'); alert(1); ('", L"adStatus('a\\\\\\'); alert(1); (\\'')"},
        {L"\"q\"\r\nnext", L"adStatus('\\\"q\\\"\\r\\nnext')"},
        {L"</script><script>x()</script>", L"adStatus('\\x3C/script\\x3E\\x3Cscript\\x3Ex()\\x3C/script\\x3E')"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.status));
        // The page keeps its scripts from one case to the next, so the new ones are found by
        // counting from here.
        const size_t before = AdPage().scripts.size();
        // The library's status, straight from the library's side ...
        m_bottom->GetAdvertiseUI().OnAdStatus(c.status.c_str());
        // ... and the offline library's answer to a click of the page.
        ASSERT_TRUE(m_engine.CallBound(AdView()->GetWebView(), "adClick", {c.status, std::wstring(L"b"), std::wstring(L"c")}));
        // One script for the direct call and one for the click: the offline library answers a
        // click with the first argument as status, so both must be the same text.
        ASSERT_EQ(AdPage().scripts.size(), before + 2);
        EXPECT_EQ(AdPage().scripts[before], c.script);
        EXPECT_EQ(AdPage().scripts[before + 1], c.script);
    }
    // The library heard of the user before each click.
    const std::string trace = Trace();
    EXPECT_NE(trace.find("adv SetUserId\nadv OnClick\n"), std::string::npos);

    // A click without a first argument only tells the owner.
    const size_t before = AdPage().scripts.size();
    ASSERT_TRUE(m_engine.CallBound(AdView()->GetWebView(), "adClick", {std::wstring(L""), std::wstring(L"b")}));
    EXPECT_EQ(AdPage().scripts.size(), before);
}

TEST_F(SPartBottomTest, ClicksFromOtherPagesOrOriginsNeverReachTheLibrary) {
    MakeBottom(L"[SERVER]\r\nAdEnabled=1\r\n");
    const std::string traceBefore = Trace();
    // Another view of an allowed origin (a web dialog, for instance) is not the advertisement.
    wkeWebView other = m_engine.Table().wkeCreateWebView();
    m_engine.Table().wkeLoadURLW(other, kAdPage);
    // The call itself succeeds because the origin is allowed; the part then has to notice that it
    // came from a view other than its own.
    EXPECT_TRUE(m_engine.CallBound(other, "adClick", {std::wstring(L"x")}));
    // The advertisement view after it moved to a page of another origin.
    m_engine.ChangeUrl(AdView()->GetWebView(), L"https://elsewhere.test/");
    // Here the call is refused before it reaches the part, hence false and not true as above.
    EXPECT_FALSE(m_engine.CallBound(AdView()->GetWebView(), "adClick", {std::wstring(L"x")}));
    EXPECT_EQ(Trace(), traceBefore);
    EXPECT_TRUE(AdPage().scripts.empty());
    // The test created this view itself, so it also destroys it.
    m_engine.Table().wkeDestroyWebView(other);

    // Once the part is gone the still-bound function reaches nothing.
    m_engine.ChangeUrl(AdView()->GetWebView(), kAdPage);
    wkeWebView view = AdView()->GetWebView();
    m_bottom.reset();
    // True means that the function was still bound and was called for the allowed page; with the
    // part gone it must find nobody to pass the click to.
    EXPECT_TRUE(m_engine.CallBound(view, "adClick", {std::wstring(L"x")}));
    EXPECT_EQ(Trace().find("adv OnClick"), std::string::npos);
}

TEST_F(SPartBottomTest, AStatusRecordSentAsCopyDataRunsNothing) {
    MakeBottom(L"[SERVER]\r\nAdEnabled=1\r\n");
    const char16_t script[] = u"alert(1)";
    CopyDataRecord record{};
    record.code = 20002;
    record.script = script;
    // Record and script live on the stack, which is enough because SendMessage returns only after
    // the host has handled them.
    COPYDATASTRUCT cds{0, sizeof(record), &record};
    m_host->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_TRUE(AdPage().scripts.empty());
}

TEST_F(SPartBottomTest, UpdateButtonAsksTheCaptionForTheManualCheck) {
    MakeBottom(L"[SERVER]\r\nLatestVersion=306\r\n");
    Click(m_host->FindChildByName(L"btn_update"));
    // The plain 4 pins the command's number: SPartCaptionTest sends the same id to the caption for
    // the manual check.
    EXPECT_EQ(m_host->commands, std::vector<WPARAM>({4}));
}

TEST_F(SPartBottomTest, WebSiteButtonOpensOnlyWebAddressesAsOneArgument) {
    // The build's web site is used only when no homepage is set. In the third case the homepage is
    // a file address, and nothing opens although the build's site would be valid. The first case
    // keeps its & inside one argument.
    const struct {
        const wchar_t* ini;
        const wchar_t* opened;  // null: nothing opens
    } kCases[] = {
        {L"[SERVER]\r\nHomepageUrl=https://www.example.test/?a=1&b=2\r\n", L"open https://www.example.test/?a=1&b=2"},
        {L"[BUILD]\r\nWebSiteBase=http://site.test\r\n", L"open http://site.test"},
        {L"[SERVER]\r\nHomepageUrl=file:///etc/passwd\r\n[BUILD]\r\nWebSiteBase=https://site.test\r\n", nullptr},
        {L"[SERVER]\r\nHomepageUrl=javascript:alert(1)\r\n", nullptr},
        {L"[SERVER]\r\nHomepageUrl=smb://x/share\r\n", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.ini)));
        // The record is shared by the cases, so an address opened by an earlier one must not count
        // here.
        opened.clear();
        MakeBottom(c.ini);
        Click(m_host->FindChildByName(L"btn_web"));
        if (c.opened == nullptr) {
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_EQ(opened, std::vector<std::wstring>({c.opened}));
        }
    }
}

TEST_F(SPartBottomTest, CustomerButtonOpensTheContactPageOfTheButton) {
    MakeBottom(L"");
    Click(m_host->FindChildByName(L"btn_customer"));
    // The argument tells the service where the click came from; the caption's tests expect pc_menu
    // and pc_login at this place.
    EXPECT_NE(Trace().find("vip OpenCustomerService pc_button\n"), std::string::npos);
}

}  // namespace
