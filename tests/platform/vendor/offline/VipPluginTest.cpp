/*
 * Drives the account plug-in through its exported interface in the order start-up uses, and
 * compares its answers and posted messages with what the settings file asks for. Start writes the
 * settings before it fetches the export, then hands over the message callback, the identity and a
 * window. The callback stores messages in a global vector, which is cleared before each test and
 * before each login case. An export is released once, by TearDown or by the test itself, and a
 * test that does it must set m_export to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVipProductInfo.h"
#include "OfflinePlugin.h"
#include "vip.h"

using vendor_testing::OfflinePlugin;
using testing_support::WriteServicesIni;

namespace {

// One message as the plug-in handed it to the poster, without the window handle.
struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Posted> g_posted;

// The poster is installed as a plain function pointer and can carry no state, hence the global
// vector. TRUE reports a successful post.
BOOL RecordPost(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_posted.push_back({msg, wParam, lParam});
    return TRUE;
}

class VipPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_plugin.IsOpen());
        g_posted.clear();
    }
    void TearDown() override {
        // Null when the test never called Start or has already released the export. TearDown runs
        // before the members are destroyed, so the library is still loaded for this call.
        if (m_export != nullptr) m_export->Release();
    }
    // The export after the program's start-up calls, with the settings written first.
    IAccountExport* Start(const std::wstring& ini = L"") {
        // An empty string writes no file at all, which is how the defaults are tested.
        if (!ini.empty()) WriteServicesIni(m_home, ini);
        auto get = m_plugin.Function<GetVIPExportFn>(kGetVIPExportName);
        // ASSERT_NE returns without a value and so cannot be used in a function that returns a
        // pointer.
        EXPECT_NE(get, nullptr);
        m_export = get();
        m_export->SetMessagePoster(&RecordPost);
        m_export->SetProductIdentity(L"305", L"099", L"285", L"", L"", 0, L"");
        // Any non-null handle will do, since RecordPost ignores the window.
        m_export->SetMainWindow(reinterpret_cast<HWND>(1));
        return m_export;
    }

    // Declared first so that the temporary data folder is in place before the plug-in loads and
    // outlasts its unloading.
    testing_support::ScopedDataHome m_home;
    OfflinePlugin m_plugin{PELLORA_VIP_SO};
    IAccountExport* m_export = nullptr;
};

TEST_F(VipPluginTest, WithoutSettingsTheOfflineDefaultsAnswer) {
    IAccountExport* vip = Start();
    IAccountServerConfig* config = vip->GetServerConfig();
    EXPECT_TRUE(config->Sync(vip->GetUrlBuilder()->GetSyncSource(0)));
    EXPECT_EQ(config->GetStatisticsSwitch(), L"1");
    EXPECT_FALSE(config->IsAdEnabled());
    EXPECT_FALSE(config->GetLoginSwitch());
    EXPECT_EQ(config->GetLatestVersion(), L"305");  // the local version
    // The fallback depends on the key: these two give "0", while jcurl gives an empty string.
    EXPECT_EQ(config->GetValue(L"ForceUpdate"), L"0");
    EXPECT_EQ(config->GetValue(L"tovuno"), L"0");
    EXPECT_EQ(config->GetValue(L"jcurl"), L"");
    EXPECT_EQ(config->GetHomepageUrl(), L"");
    EXPECT_EQ(vip->GetProductInfo()->GetVersion(), L"305");
    IAccountUser* user = vip->GetUser();
    EXPECT_FALSE(user->IsLoggedIn());
    EXPECT_EQ(user->GetUserId(), L"");
    EXPECT_FALSE(user->IsDeviceLimitReached());
    // Without a base there is no page; with one the JSON travels percent-encoded, and a signed
    // address carries a signature of the key, never the key.
    IAccountUrlBuilder* urls = vip->GetUrlBuilder();
    EXPECT_EQ(urls->BuildUrl(L"{}", L"Index/UserLogin/About?", L""), L"");
    // The text is encoded as UTF-8 bytes: 页 becomes %E9%A1%B5, the space %20 rather than a plus,
    // and the & %26, so it cannot split the query.
    EXPECT_EQ(urls->BuildUrl(L"{\"u_id\":\"a&b 页\"}", L"Index/UserLogin/About?", L"https://x/"),
              L"https://x/Index/UserLogin/About?json=%7B%22u_id%22%3A%22a%26b%20%E9%A1%B5%22%7D");
    const std::wstring signedUrl = urls->BuildSignedUrl(L"{}", L"Q?", L"https://f/", L"secretkey");
    EXPECT_EQ(signedUrl.rfind(L"https://f/Q?json=%7B%7D&sign=", 0), 0u);
    // The signature adds exactly 32 characters after "sign=", whatever they are; the prefix and
    // the absence of the key are checked separately.
    EXPECT_EQ(signedUrl.size(), std::wstring(L"https://f/Q?json=%7B%7D&sign=").size() + 32);
    EXPECT_EQ(signedUrl.find(L"secretkey"), std::wstring::npos);
    EXPECT_EQ(urls->BuildSignedUrl(L"{}", L"Q?", L"", L"secretkey"), L"");
}

TEST_F(VipPluginTest, SettingsOverrideTheAnswers) {
    IAccountExport* vip = Start(
        L"[SERVER]\r\nSync=0\r\nStatisticsSwitch=0\r\nAdEnabled=1\r\nLoginSwitch=1\r\nLatestVersion=3.0.6\r\n"
        L"HomepageUrl=https://example.invalid/\r\n"
        L"[VALUES]\r\nForceUpdate=1\r\ntovuno=2\r\njcurl=https://example.invalid/t\r\n"
        L"[USER]\r\nLoggedIn=1\r\nUserId=u7\r\nDisplayName=小明\r\nDeviceLimit=1\r\n");
    IAccountServerConfig* config = vip->GetServerConfig();
    // Sync=0 makes the call fail even though a source is passed.
    EXPECT_FALSE(config->Sync(1));
    EXPECT_EQ(config->GetStatisticsSwitch(), L"0");
    EXPECT_TRUE(config->IsAdEnabled());
    EXPECT_TRUE(config->GetLoginSwitch());
    EXPECT_EQ(config->GetLatestVersion(), L"3.0.6");
    EXPECT_EQ(config->GetHomepageUrl(), L"https://example.invalid/");
    EXPECT_EQ(config->GetValue(L"ForceUpdate"), L"1");
    EXPECT_EQ(config->GetValue(L"tovuno"), L"2");
    EXPECT_EQ(config->GetValue(L"jcurl"), L"https://example.invalid/t");
    IAccountUser* user = vip->GetUser();
    EXPECT_TRUE(user->IsLoggedIn());
    EXPECT_EQ(user->GetUserId(), L"u7");
    EXPECT_EQ(user->GetDisplayName(), L"小明");
    EXPECT_TRUE(user->IsDeviceLimitReached());
    // The file still holds LoggedIn=1 and UserId=u7, but after Logout neither may show through.
    user->Logout();
    EXPECT_FALSE(user->IsLoggedIn());
    EXPECT_EQ(user->GetUserId(), L"");
}

// A login succeeds when the session equals a non-empty SessionText and no device limit is set.
// With the limit set, a matching session "s1" still ends logged out, with -10004 in lParam. Each
// outcome posts exactly one message.
TEST_F(VipPluginTest, LoginPostsWhatTheCaptionExpects) {
    const struct {
        const wchar_t* ini;
        const wchar_t* session;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool loggedIn;
    } kCases[] = {
        {L"[USER]\r\nSessionText=s1\r\n", L"s1", kVipMsgAccountState, 1, 0, true},
        {L"[USER]\r\nSessionText=s1\r\nDeviceLimit=1\r\n", L"s1", kVipMsgUserInfoError, 0, -10004, false},
        {L"[USER]\r\nSessionText=s1\r\n", L"other", kVipMsgLoginPage, 0, 0, false},
        {L"[USER]\r\nSessionText=\r\n", L"", kVipMsgLoginPage, 0, 0, false},  // no session: the login page
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.session);
        // SetUp clears the vector once per test, not per case, and the size check below expects
        // this case's message alone.
        g_posted.clear();
        IAccountExport* vip = Start(c.ini);
        vip->GetUser()->LoginWithSession(c.session, true);
        ASSERT_EQ(g_posted.size(), 1u);
        EXPECT_EQ(g_posted[0].msg, c.msg);
        EXPECT_EQ(g_posted[0].wParam, c.wParam);
        EXPECT_EQ(g_posted[0].lParam, c.lParam);
        EXPECT_EQ(vip->GetUser()->IsLoggedIn(), c.loggedIn);
        vip->Release();
        // Keeps TearDown from releasing the last case's export a second time.
        m_export = nullptr;
    }
}

TEST_F(VipPluginTest, MachineCodeIsAHashNeverTheRawId) {
    // The input is also 32 characters long, so the length alone would not tell a hash from the raw
    // id; the search for its repeated half does.
    const std::wstring code = CVipProductInfo::MachineCodeOf("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(code.size(), 32u);
    EXPECT_EQ(code.find(L"0123456789abcdef"), std::wstring::npos);
    EXPECT_EQ(code, CVipProductInfo::MachineCodeOf("0123456789abcdef0123456789abcdef"));
    // Only the last digit differs, f against e, and the code must still change.
    EXPECT_NE(code, CVipProductInfo::MachineCodeOf("0123456789abcdef0123456789abcdee"));
    EXPECT_EQ(CVipProductInfo::MachineCodeOf(""), L"");
}

TEST_F(VipPluginTest, TraceRecordsTheCallsWhenTheSettingsNameAFile) {
    // The path is widened byte by byte below, which keeps it intact only while it is plain ASCII.
    const std::string trace = (m_home.dir().path() / "trace.txt").string();
    IAccountExport* vip = Start(L"[TRACE]\r\nFile=" + std::wstring(trace.begin(), trace.end()) + L"\r\n");
    vip->Prepare();
    vip->GetUser()->SetLoginSource(L"1");
    vip->Release();
    m_export = nullptr;
    const std::string text = testing_support::TempDir::ReadFile(trace);
    const std::string pid = std::to_string(getpid());
    // The three lines must be adjacent and in order, each led by the process id. Searching instead
    // of comparing the whole text allows for lines from the calls Start makes.
    EXPECT_NE(text.find(pid + " vip Prepare\n" + pid + " vip SetLoginSource 1\n" + pid + " vip Release\n"),
              std::string::npos)
        << text;
}

}  // namespace
