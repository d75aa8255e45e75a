#include "WinMain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CPluginLibrary.h"
#include "GlobalSetting.h"
#include "SystemInfo.h"
#include "IniBytes.h"
#include "CSingleExe.h"
#include "SDlgMain.h"
#include "SHostDialog.h"
#include "SComLoader.h"
#include "ProcessScratch.h"
#include "ProcessStartup.h"
#include "ScopedEnv.h"
#include "SplashPipe.h"
#include "TempDir.h"
#include "Shell.h"
#include "Utf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One start of the program in this process, its steps and the offline services' calls written
// to one trace file in order.
class WinMainTest : public ::testing::Test {
protected:
    WinMainTest() {
        CPluginLibrary::SetFolderForTesting(fs::path(PELLORA_PROGRAM).parent_path().string());
        GlobalSetting::ResetForTesting();
        // No splash program beside the test: Launch fails at once and start-up goes on.
        SplashPipe::ResetInstanceForTest(L"/nonexistent/splash");
        fs::create_directories(DataDir());
        m_trace = m_home.dir().path() / "trace.log";
        WriteFile(DataDir() / "services.ini",
                  testing_support::Utf16LeFile(L"[TRACE]\r\nFile=" + win32::DecodeUtf8(m_trace.string()) + L"\r\n"));
        StartupHooks hooks;
        hooks.allowHeadless = true;
        hooks.trace = [this](const std::wstring& step) { Append("shell " + win32::EncodeUtf8(step)); };
        hooks.onMainLoop = [this] {
            mainShown = SDlgMain::GetInstance() != nullptr;
            if (inLoop) inLoop();
            // The user closes the window at once.
            if (mainShown) PostMessageW(SDlgMain::GetInstance()->GetHwnd(), WM_CLOSE, 0, 0);
        };
        SetStartupHooksForTesting(hooks);
        SOUI::SComLoader::SetTraceForTesting([this](const SOUI::SStringW& line) { Append("kit " + win32::EncodeUtf8(line.str())); });
        SOUI::SHostDialog::SetModalHook([this](SOUI::SHostDialog*, const SOUI::SStringW& layout) {
            boxes.push_back(layout.str());
            return std::optional<INT_PTR>(boxAnswer);
        });
    }
    ~WinMainTest() override {
        SOUI::SHostDialog::SetModalHook(nullptr);
        SOUI::SComLoader::SetTraceForTesting(nullptr);
        SetStartupHooksForTesting({});
        CSingleExe::Instance().Release();
        SplashPipe::ResetInstanceForTest();
        AccountManager::ResetForTesting();
        CDlgModalStack::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        std::error_code ec;
        fs::current_path(m_cwd, ec);
    }

    void Append(const std::string& line) {
        std::ofstream out(m_trace, std::ios::app);
        out << getpid() << " " << line << "\n";
    }
    static fs::path DataDir() { return fs::path(GetProgramDataDir()) / "ZoVIRAzovezidEr"; }
    static void WriteFile(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static void WriteConfigIni() { WriteFile(DataDir() / "config.ini", testing_support::Utf16LeFile(L"[PUBLIC]\r\n")); }
    // The trace without the process id.
    std::vector<std::string> Trace() const {
        std::vector<std::string> lines;
        std::ifstream in(m_trace);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
    // Boxes answer OK; each box's text lines go to `texts`, then its cancel button's text ("" when
    // it has none).
    static void RecordBoxTexts(std::vector<std::wstring>& texts) {
        SOUI::SHostDialog::SetModalHook([&texts](SOUI::SHostDialog* dlg, const SOUI::SStringW&) {
            const SOUI::SWindow* tip = dlg->FindChildByName(L"wnd_tip");
            for (int i = 1; tip != nullptr && i <= tip->GetChildrenCount(); ++i)
                texts.push_back(tip->GetChild(i)->GetWindowText().str());
            const SOUI::SWindow* no = dlg->FindChildByName(L"btn_no");
            texts.push_back(no != nullptr && no->IsVisible() ? no->GetWindowText().str() : L"");
            return std::optional<INT_PTR>(1);
        });
    }
    static int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == line) return static_cast<int>(i);
        }
        return -1;
    }

    testing_support::ScopedDataHome m_home;
    // The single-instance lock and the hand-off socket of this test only.
    testing_support::TempDir m_runtimeDir;
    testing_support::ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_runtimeDir.path().string()};
    fs::path m_trace;
    fs::path m_cwd = fs::current_path();
    std::vector<std::wstring> boxes;
    INT_PTR boxAnswer = 1;
    bool mainShown = false;
    std::function<void()> inLoop;  // runs once the main window is shown, before it is closed
};

TEST_F(WinMainTest, StartsAndEndsInOrder) {
    WriteConfigIni();
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(mainShown);
    // The close confirmation only.
    EXPECT_EQ(boxes.size(), 1u);

    const std::vector<std::string> trace = Trace();
    std::string all;
    for (const auto& l : trace) all += l + "\n";
    SCOPED_TRACE(all);
    // Start-up, then shut-down in reverse; the plug-ins' and the kit's own calls in between.
    const std::vector<std::string> order = {
        "shell stdio.limit",
        "shell scratch.clean",
        "shell account.init",
        "vip SetConfigPath",
        "shell crash.register",
        "catchhelper RegisterObserver",
        "shell ole.init",
        "shell components.load",
        "kit load render-skia.dll",
        "kit load imgdecoder-gdip.dll",
        "shell app.create",
        "shell widgets.register",
        "shell web.init",
        "shell resources.load",
        "shell translator.load",
        "kit load translator.dll",
        "shell settings.load",
        "shell skins.load",
        "shell winsock.init",
        "shell splash.launch",
        "shell install.check",
        "shell toast.create",
        "shell main.create",
        "shell loop.run",
        "shell loop.end",
        "shell shutdown.begin",
        "shell account.shutdown",
        "shell winsock.cleanup",
        "shell app.delete",
        "shell web.shutdown",
        "shell components.free",
        "kit free translator.dll",
        "kit free render-skia.dll",
        "kit free imgdecoder-gdip.dll",
        "shell ole.uninit",
        "shell scratch.remove",
        "shell shutdown.end",
    };
    int last = -1;
    for (const std::string& step : order) {
        const int at = IndexOf(trace, step);
        EXPECT_GT(at, last) << step;
        if (at >= 0) last = at;
    }
    EXPECT_EQ(OleInitializeCount(), 0);
    EXPECT_EQ(WSAStartupCount(), 0);
}

// Scratch folders left by killed runs go at start-up, before anything could use scratch space;
// the run's own goes at its end.
TEST_F(WinMainTest, StartRemovesScratchLeftByEndedRunsAndTheEndRemovesItsOwn) {
    WriteConfigIni();
    testing_support::TempDir cache;
    testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    const fs::path root = win32::ScratchRoot();
    ASSERT_EQ(root.string().rfind(cache.path().string(), 0), 0u);
    // A killed run's folder: its lock file is there, but nobody holds the lock.
    const fs::path stale = root / "2147483646";
    fs::create_directories(stale / "gs");
    fs::permissions(stale, fs::perms::owner_all);  // private, as the run made it
    WriteFile(stale / ".lock", "");
    WriteFile(stale / "gs" / "page.tmp", "x");
    bool staleGoneBeforeLoop = false;
    fs::path own;
    inLoop = [&] {
        staleGoneBeforeLoop = !fs::exists(stale);
        own = win32::ProcessScratchDir();  // an engine's scratch space during the run
        WriteFile(own / "prepared.png", "x");
    };
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(mainShown);
    EXPECT_TRUE(staleGoneBeforeLoop);
    ASSERT_FALSE(own.empty());
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(root));
}

TEST_F(WinMainTest, MissingConfigIniShowsTheInstallBoxAndNoMainWindow) {
    WriteFile(DataDir() / "services.ini",
              testing_support::Utf16LeFile(L"[TRACE]\r\nFile=" + win32::DecodeUtf8(m_trace.string()) +
                                           L"\r\n[BUILD]\r\nWebSiteBase=https://example.invalid/\r\n"));
    std::vector<std::wstring> opened;
    win32::SetShellExecuteRecorder([&](const std::wstring&, const std::wstring& file, const std::wstring&) {
        opened.push_back(file);
    });
    for (INT_PTR answer : {1, 2}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        boxAnswer = answer;
        fs::remove(m_trace);
        EXPECT_FALSE(CheckInstallation());
        EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], L"LAYOUT:XML_TIP");
        EXPECT_FALSE(mainShown);
        const std::vector<std::string> trace = Trace();
        EXPECT_GE(IndexOf(trace, "shell install.check"), 0);
        EXPECT_EQ(IndexOf(trace, "shell main.create"), -1);
        EXPECT_GE(IndexOf(trace, "shell shutdown.end"), 0);
        // OK goes to the product web site; cancel opens nothing.
        EXPECT_EQ(opened.size(), 1u);
        AccountManager::ResetForTesting();
    }
    win32::SetShellExecuteRecorder(nullptr);
}

TEST_F(WinMainTest, ADataFolderThatIsAFileIsNamedAsUnusable) {
    std::vector<std::wstring> texts;
    RecordBoxTexts(texts);
    std::vector<std::wstring> opened;
    win32::SetShellExecuteRecorder([&](const std::wstring&, const std::wstring& file, const std::wstring&) {
        opened.push_back(file);
    });
    fs::remove_all(DataDir());
    WriteFile(DataDir(), "not a folder");
    EXPECT_FALSE(CheckInstallation());
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(mainShown);
    // The path is told and nothing is sent to the web site: reinstalling would not help.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], L"数据文件夹无法使用：" + DataDir().wstring());
    EXPECT_EQ(texts.back(), L"");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(fs::status(DataDir()).type(), fs::file_type::regular);
    win32::SetShellExecuteRecorder(nullptr);
}

// Without its single-instance lock a second start would open a second window on the same data:
// the program refuses, saying why, and opens no window.
TEST_F(WinMainTest, ALockThatCannotBeTakenRefusesTheStartWithABoxThatSaysWhy) {
    std::vector<std::wstring> texts;
    RecordBoxTexts(texts);
    WriteConfigIni();
    // A folder where the lock file would be: nothing can open it.
    const fs::path lock = m_runtimeDir.path() / "MUTEX_ZoVIRAzovezidEr.lock";
    fs::create_directory(lock);
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), kExitNoInstanceLock);
    EXPECT_FALSE(mainShown);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_NE(texts[0].find(L"单实例锁"), std::wstring::npos) << win32::EncodeUtf8(texts[0]);
    EXPECT_EQ(texts[1], lock.wstring());
}

TEST_F(WinMainTest, InstallCheckNeedsTheDataFolderAndConfigIni) {
    EXPECT_FALSE(CheckInstallation());
    WriteConfigIni();
    EXPECT_TRUE(CheckInstallation());
    fs::remove_all(DataDir());
    EXPECT_FALSE(CheckInstallation());
}

// The real program without a display says so and ends with a non-zero code, without a window.
TEST(WinMainProgramTest, WithoutDisplayEndsWithMessage) {
    testing_support::ScopedDataHome home;
    const fs::path data = fs::path(GetProgramDataDir()) / "ZoVIRAzovezidEr";
    fs::create_directories(data);
    std::ofstream(data / "config.ini", std::ios::binary) << testing_support::Utf16LeFile(L"[PUBLIC]\r\n");
    testing_support::ScopedEnv headless("PELLORA_HEADLESS", std::string("1"));
    const fs::path errFile = home.dir().path() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = PELLORA_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitNoDisplay);
    EXPECT_NE(testing_support::TempDir::ReadFile(errFile).find("needs a graphical session"), std::string::npos);
}

}  // namespace
