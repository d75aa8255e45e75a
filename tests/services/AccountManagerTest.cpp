/*
 * Runs the process-wide account manager against the built plug-ins and checks the order of its
 * calls in the trace those plug-ins write. A typical test writes the settings, initialises the
 * manager, acts on it and then reads the trace. The manager and the plug-in folder are shared by
 * the whole process, so the fixture resets both around each test. Missing plug-ins end the
 * process, so that case runs in a separate probe program and is judged by its exit code and error
 * output.
 */
#include "AccountManager.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "RecordingFoundationUi.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class AccountManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        // A manager left from an earlier test would make InitAccountServiceOnce skip its work.
        AccountManager::ResetForTesting();
    }
    void TearDown() override {
        // Instance() is asked for only when a manager exists, because some tests never create one
        // or have already reset it. The shut-down comes before the reset so that the libraries get
        // their closing calls.
        if (AccountManager::IsInitialised()) AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
    }
    // services.ini with a trace file, plus `more`.
    void WriteSettings(const std::wstring& more = L"") {
        testing_support::WriteServicesIniWithTrace(m_home, m_trace, more);
    }
    // The expected texts in this file carry no process ids.
    std::string Trace() const { return testing_support::ServiceTrace(m_trace); }

    testing_support::ScopedDataHome m_home;
    // Built from m_home, so it has to stay declared after it.
    fs::path m_trace = m_home.dir().path() / "trace.txt";
    testing_support::RecordingFoundationUi m_ui;
};

TEST_F(AccountManagerTest, InitHandsBothLibrariesTheIdentityOnceInOrder) {
    WriteSettings();
    EXPECT_FALSE(AccountManager::IsInitialised());
    InitAccountServiceOnce(ProductIdentity::Load());
    EXPECT_TRUE(AccountManager::IsInitialised());
    InitAccountServiceOnce(ProductIdentity::Load());  // the caption's repeat is skipped
    // Comparing the whole trace proves two things: vip gets all its calls before tovu gets its
    // first, and the second initialisation added none.
    EXPECT_EQ(Trace(),
              "vip Prepare\nvip SetConfigPath\nvip SetProductPage\nvip SetProductIdentity\n"
              "tovu SetConfigPath\ntovu SetProductIdentity\ntovu SetCredentials\ntovu SetUiKit soui\n");
    AccountManager* account = AccountManager::Instance();
    ASSERT_NE(account->GetServerConfig(), nullptr);
    EXPECT_EQ(account->GetProductInfo()->GetVersion(), L"305");
    EXPECT_NE(account->GetTovuExport(), nullptr);
}

TEST_F(AccountManagerTest, UserStateAndShutdownReachTheLibraries) {
    WriteSettings();
    InitAccountServiceOnce(ProductIdentity::Load());
    AccountManager* account = AccountManager::Instance();
    account->InitUserState();
    account->Shutdown();
    // The manager object outlives its shut-down, but its getters must then give null instead of
    // pointers into released libraries.
    EXPECT_EQ(account->GetUser(), nullptr);
    EXPECT_EQ(account->GetTovuExport(), nullptr);
    const std::string trace = Trace();
    // The shared text is read from tovu before vip learns the login source and the startup flag.
    // The trace also holds the initialisation calls, hence a search and not a comparison.
    EXPECT_NE(trace.find("tovu Session.GetSharedText\nvip SetLoginSource 1\nvip SetStartupFlag 1\n"), std::string::npos)
        << trace;
    // Statistics are flushed while vip is still alive, then vip is released, and tovu's session is
    // closed before its export is freed.
    EXPECT_NE(trace.find("vip Statistics.Flush\nvip Release\ntovu Session.Close\ntovu FreeExport\n"), std::string::npos)
        << trace;
    // Leaves no manager behind, so TearDown does not shut it down a second time.
    AccountManager::ResetForTesting();
}

// The statistics writer runs in the library's code: deleting the manager without a shut-down
// must still end it before the library is unmapped, or the process crashes when it wakes.
TEST_F(AccountManagerTest, DeletingTheManagerEndsTheLibrarysThreadsBeforeClosingIt) {
    WriteSettings();
    // Linux lists one entry per thread of the process in this folder, so the distance is the
    // current thread count.
    const auto threads = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    const auto before = threads();
    InitAccountServiceOnce(ProductIdentity::Load());
    IAccountStatistics* statistics = AccountManager::Instance()->GetStatistics();
    ASSERT_NE(statistics, nullptr);
    statistics->Start();
    statistics->Send(L"code", L"{}");
    // Without this check the final comparison would also pass if Start had never made a thread.
    ASSERT_GT(threads(), before);
    // No Shutdown comes first: the reset alone must flush, release and wait for the writer to end,
    // so that the count is back at its old value when it returns.
    AccountManager::ResetForTesting();
    EXPECT_EQ(threads(), before);
    EXPECT_NE(Trace().find("vip Statistics.Flush\nvip Release\n"), std::string::npos) << Trace();
}

// A shared session that is already logged in returns at once with no user calls. The other cases
// all pass through LoginWithSession; of the error codes tried, -3 also brings up the network box,
// while 0 and -999 do not.
TEST_F(AccountManagerTest, SharedSessionLogin) {
    const struct {
        const wchar_t* session;
        bool networkBox;
        const char* want;  // the user's calls, or empty when the login returns at once
    } kCases[] = {
        {L"[SESSION]\r\nLoggedIn=1\r\n", false, ""},
        {L"[SESSION]\r\nSessionText=abc\r\n", false, "vip SetLoginSource 0\nvip LoginWithSession\n"},
        {L"[SESSION]\r\nLastError=-999\r\n", false, "vip SetLoginSource 0\nvip LoginWithSession\n"},
        {L"[SESSION]\r\nLastError=0\r\n", false, "vip SetLoginSource 0\nvip LoginWithSession\n"},
        {L"[SESSION]\r\nLastError=-3\r\n", true, "vip SetLoginSource 0\nvip LoginWithSession\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.session)));
        WriteSettings(c.session);
        m_ui.tipBoxes.clear();
        InitAccountServiceOnce(ProductIdentity::Load());
        // Drops the lines written during initialisation, so the trace can be compared whole with
        // the login's own calls. In the first case nothing is written afterwards and the trace
        // reads as empty.
        fs::remove(m_trace);
        AccountManager::Instance()->LoginWithSharedSession();
        const std::string trace = Trace();
        EXPECT_EQ(trace, c.want);
        // Stops the test on a wrong count, because the first box is read by index below.
        ASSERT_EQ(m_ui.tipBoxes.size(), c.networkBox ? 1u : 0u);
        if (c.networkBox) {
            EXPECT_EQ(m_ui.tipBoxes[0].lines, std::vector<std::wstring>{L"亲，网络异常无法登录，请检查网络并重启软件！"});
            EXPECT_EQ(m_ui.tipBoxes[0].okText, L"tr(text):确认");
            EXPECT_EQ(m_ui.tipBoxes[0].cancelText, L"");
        }
        AccountManager::Instance()->Shutdown();
        // Initialisation happens once per manager, so the next case needs a new one to start from
        // its own settings.
        AccountManager::ResetForTesting();
    }
}

TEST_F(AccountManagerTest, BuildSettingsDefaultEmptyAndComeFromTheSettingsFile) {
    ProductIdentity identity = ProductIdentity::Load();
    EXPECT_EQ(identity.appKey, L"");
    EXPECT_EQ(identity.rsaKey, L"");
    EXPECT_EQ(identity.appServiceBase, L"");
    EXPECT_EQ(identity.accountServiceBase, L"");
    EXPECT_EQ(identity.webSiteBase, L"");
    WriteSettings(L"[BUILD]\r\nAppKey=k\r\nRsaKey=r\r\nAppServiceBase=https://a/\r\nAccountServiceBase=https://b/\r\n"
                  L"WebSiteBase=https://c\r\nAdServiceBase=https://d/\r\n");
    // The second Load must read the file anew rather than repeat the empty answers of the first.
    // Values are taken as written: webSiteBase keeps its missing final slash.
    identity = ProductIdentity::Load();
    EXPECT_EQ(identity.appKey, L"k");
    EXPECT_EQ(identity.rsaKey, L"r");
    EXPECT_EQ(identity.appServiceBase, L"https://a/");
    EXPECT_EQ(identity.accountServiceBase, L"https://b/");
    EXPECT_EQ(identity.webSiteBase, L"https://c");
    EXPECT_EQ(identity.adServiceBase, L"https://d/");
}

TEST_F(AccountManagerTest, LibrariesWithoutTheirExportsAreNeverCalled) {
    testing_support::TempDir program;
    // Both names lead to the same library, which loads but lacks the exports. Unlike a missing
    // file, this must not end the process.
    for (const char* name : {"vip.so", "tovu.so"}) fs::create_symlink(PELLORA_EMPTY_PLUGIN, program.path() / name);
    CPluginLibrary::SetFolderForTesting(program.path().string());
    InitAccountServiceOnce(ProductIdentity::Load());
    AccountManager* account = AccountManager::Instance();
    EXPECT_EQ(account->GetExport(), nullptr);
    EXPECT_EQ(account->GetServerConfig(), nullptr);
    EXPECT_EQ(account->GetUser(), nullptr);
    EXPECT_EQ(account->GetStatistics(), nullptr);
    EXPECT_EQ(account->GetTovuExport(), nullptr);
    // These three calls have no library to reach and must simply return; the login must not show
    // the network box either.
    account->InitUserState();
    account->LoginWithSharedSession();
    account->Shutdown();
    EXPECT_TRUE(m_ui.tipBoxes.empty());
}

// The probe runs from a program folder of its own that holds only the plug-ins given.
struct ProbeResult {
    // The exit status from 0 to 255, or -1000, which no exit status can equal, when the command
    // did not exit normally.
    int exitCode;
    std::string err;
};

ProbeResult RunProbe(const testing_support::TempDir& dir, std::initializer_list<const char*> plugins) {
    const fs::path program = dir.path() / "program";
    fs::create_directories(program);
    // Copied, not linked: on Linux a program started through a link sees the target as its own
    // path, which would lead back to the build's folder.
    fs::copy_file(PELLORA_ACCOUNT_PROBE, program / "probe", fs::copy_options::overwrite_existing);
    for (const char* plugin : plugins) fs::create_symlink(fs::path(PELLORA_PROGRAM_DIR) / plugin, program / plugin);
    const fs::path err = dir.path() / "err.txt";
    // The probe gets no display and a data folder of its own, so neither the desktop nor the
    // user's settings can affect the result. The single quotes keep paths with spaces whole.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + (dir.path() / "data").string() +
                                "' '" + (program / "probe").string() + "' >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns after the command has ended, so the error file is complete when it is
    // read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, testing_support::TempDir::ReadFile(err)};
}

// An exit code keeps only its low eight bits, so -1 arrives as 255. The table also fixes the order
// of loading: with both missing, or with only tovu.so present, the message names vip.
TEST(AccountManagerProbeTest, MissingPluginsEndTheProcessWithMinusOne) {
    const struct {
        std::initializer_list<const char*> plugins;
        int exitCode;
        const char* message;
    } kCases[] = {
        {{}, 255, "Tip: can't load vip"},
        {{"tovu.so"}, 255, "Tip: can't load vip"},
        {{"vip.so"}, 255, "Tip: can't load tovu"},
        {{"vip.so", "tovu.so"}, 0, nullptr},
    };
    for (const auto& c : kCases) {
        // A new folder for each case, since links from the previous one would supply plug-ins that
        // should be missing.
        testing_support::TempDir dir;
        const ProbeResult result = RunProbe(dir, c.plugins);
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.message != nullptr) { EXPECT_NE(result.err.find(c.message), std::string::npos); }
    }
}

}  // namespace
