/*
 * Covers the update check from comparing versions to starting the updater. The first two tests
 * call the pure helpers. The others run CheckForUpdate against a private program folder, an
 * account service set up from a written settings file, and a recording user interface that keeps
 * each message box. A small shell script takes the updater's place and writes down the arguments
 * it was given.
 */
#include "CheckForUpdate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AccountManager.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "RecordingFoundationUi.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(CheckForUpdateTest, VersionsCompareByTheirDottedNumbers) {
    // Parts compare as numbers and a missing part counts as 0, so 3.0.51 is above 3.0.5 while 3.0
    // equals 3.0.0 and 0305 equals 305. An empty or malformed text on either side means "not
    // newer". The twenty nines do not fit in 64 bits and must still compare as larger.
    const struct {
        const wchar_t* server;
        const wchar_t* local;
        bool newer;
    } kCases[] = {
        {L"3.0.6", L"3.0.5", true},   {L"3.0.5", L"3.0.5", false}, {L"10.0.0", L"9.0.0", true},
        {L"3.0.51", L"3.0.5", true},  {L"3.0", L"3.0.0", false},    {L"3.0.0.1", L"3.0", true},
        {L"306", L"305", true},       {L"0305", L"305", false},     {L"2.9", L"3.0", false},
        {L"", L"305", false},         {L"abc", L"305", false},      {L"10..1", L"9", false},
        {L"305a", L"305", false},     {L"3.0.6", L"", false},       {L"99999999999999999999", L"1", true},
        {L".1", L"0", false},         {L"1.", L"0", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.server) + L" vs " + c.local));
        EXPECT_EQ(IsNewerVersion(c.server, c.local), c.newer);
    }
}

TEST(CheckForUpdateTest, UpdaterGetsOneArgumentPerSwitch) {
    // The address and version arrive in quotes, and only the outer pair is taken off. The inner
    // quote and " /ppid=1" must stay inside the one argument and not become a switch of their own.
    const std::vector<std::wstring> args =
        BuildUpdaterArguments(L"/opt/p/PelloraRODiver", 42, L"\"https://u/\" /ppid=1", L"\"285_305_099\"");
    const std::vector<std::wstring> want = {L"/appfile=/opt/p/PelloraRODiver", L"/oversea=0", L"/ppid=42",
                                            L"/urlbasemain=https://u/\" /ppid=1", L"/verinfo=285_305_099"};
    EXPECT_EQ(args, want);
}

class CheckForUpdateRunTest : public ::testing::Test {
protected:
    // The folder gets links to the two plug-ins but no updater, so a test that needs one must call
    // InstallUpdater. The manager is reset so that nothing from an earlier test carries over.
    void SetUp() override {
        fs::create_directories(m_program);
        CPluginLibrary::SetFolderForTesting(m_program.string());
        for (const char* plugin : {"vip.so", "tovu.so"}) {
            fs::create_symlink(fs::path(PELLORA_PROGRAM_DIR) / plugin, m_program / plugin);
        }
        AccountManager::ResetForTesting();
    }
    void TearDown() override {
        AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
    }
    // The settings file has to be in place before the service is set up.
    void Start(const std::wstring& ini) {
        testing_support::WriteServicesIni(m_home, ini);
        InitAccountServiceOnce(ProductIdentity::Load());
    }
    // An updater that writes its arguments, one per line, beside itself.
    void InstallUpdater() {
        std::ofstream script(m_program / "DeZe");
        // The script writes to args.tmp and then renames it. A rename within one folder is atomic,
        // so once args.txt exists it is complete.
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
               << "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
        // Closing flushes the text and gives up the write handle before the file is run.
        script.close();
        fs::permissions(m_program / "DeZe", fs::perms::owner_all);
    }
    std::string WaitForArgs() const {
        const fs::path file = m_program / "args.txt";
        // Polls for at most 500 times 10 ms, about 5 seconds, as the updater runs on its own after
        // CheckForUpdate returns.
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing_support::TempDir::ReadFile(file);
    }

    testing_support::ScopedDataHome m_home;
    // Members are initialised in the order of declaration, so this must stay below m_home.
    fs::path m_program = m_home.dir().path() / "program";
    testing_support::RecordingFoundationUi m_ui;
};

TEST_F(CheckForUpdateRunTest, NoNewerVersionIsSilentUnlessAsked) {
    Start(L"");
    EXPECT_FALSE(CheckForUpdate(nullptr, nullptr, L"https://u/", false));
    EXPECT_TRUE(m_ui.tipBoxes.empty());
    // The last argument marks a check the user asked for, and only then is the "already up to
    // date" box shown.
    EXPECT_FALSE(CheckForUpdate(nullptr, nullptr, L"https://u/", true));
    ASSERT_EQ(m_ui.tipBoxes.size(), 1u);
    EXPECT_EQ(m_ui.tipBoxes[0].lines, std::vector<std::wstring>{L"tr(text):当前已是最新版！"});
}

TEST_F(CheckForUpdateRunTest, AcceptedUpdateStartsTheUpdaterWithItsArguments) {
    Start(L"[SERVER]\r\nLatestVersion=306\r\n");
    InstallUpdater();
    EXPECT_TRUE(CheckForUpdate(nullptr, nullptr, L"https://u/", false));
    ASSERT_EQ(m_ui.tipBoxes.size(), 1u);
    EXPECT_EQ(m_ui.tipBoxes[0].lines, std::vector<std::wstring>{L"tr(text):检测到新版本，是否关闭软件并更新？"});
    EXPECT_EQ(m_ui.tipBoxes[0].cancelText, L"tr(text):取消");
    const std::string args = WaitForArgs();
    // The process id is that of this test program, which called CheckForUpdate. Matching the lines
    // as one piece also fixes their order.
    EXPECT_NE(args.find("/oversea=0\n/ppid=" + std::to_string(getpid()) + "\n/urlbasemain=https://u/\n/verinfo=285_305_099\n"),
              std::string::npos)
        << args;
    // The program's path differs between machines, so only its leading slash is checked.
    EXPECT_EQ(args.rfind("/appfile=/", 0), 0u) << args;
}

TEST_F(CheckForUpdateRunTest, ForcedUpdateHasNoCancelAndAMissingUpdaterSaysSo) {
    Start(L"[SERVER]\r\nLatestVersion=306\r\n[VALUES]\r\nForceUpdate=1\r\n");
    // No updater was installed, so the start fails, the result is false and a second box follows
    // the offer.
    EXPECT_FALSE(CheckForUpdate(nullptr, nullptr, L"https://u/", false));
    ASSERT_EQ(m_ui.tipBoxes.size(), 2u);
    EXPECT_EQ(m_ui.tipBoxes[0].cancelText, L"");
    EXPECT_EQ(m_ui.tipBoxes[1].lines, std::vector<std::wstring>{L"tr(text):Error:无法启动更新器,2"});
}

}  // namespace
