// The main window's busy mask, its drops on the home cards and the loading of path lists
// (1334, 1335, 1336) through the loading and failed-files dialogs, with a fake page that takes
// PDF names only.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "CDropTarget.h"
#include "ChildProgram.h"
#include "HandOffClient.h"
#include "ListFile.h"
#include "ListFileLine.h"
#include "LoadingModule.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SDlgErrorResult.h"
#include "SDlgMoDal.h"
#include "SDropFilesDataObject.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::MainWindowFixture;
using shell_testing::RecordingModule;

using shell_testing::LoadingModule;
using shell_testing::kDuplicate;
using shell_testing::kUnsupported;

// What a failed-files dialog showed.
struct FailedDialog {
    int mode;
    std::wstring headline;
    std::vector<std::wstring> rows;
};

class SDlgMainLoadingTest : public MainWindowFixture {
protected:
    SDlgMainLoadingTest() {
        CModuleRegistry::SetFactoryForTesting(shell_testing::LoadingModuleFactory(modules));
        // The loading dialog runs for real; other boxes are recorded and answered.
        SOUI::SHostDialog::SetModalHook([this](SOUI::SHostDialog* dlg, const SOUI::SStringW& layout) {
            boxes.push_back(layout.str());
            if (layout == L"LAYOUT:XML_LOADINGFILES") {
                loadingDialog = dlg->GetHwnd();
                return std::optional<INT_PTR>();
            }
            if (auto* failed = dynamic_cast<SOUI::SDlgErrorResult*>(dlg); failed != nullptr) {
                FailedDialog seen{failed->GetMode(), {}, {}};
                if (SOUI::SWindow* text = failed->FindChildByName(L"text_message"); text != nullptr) {
                    seen.headline = text->GetWindowText().str();
                }
                for (const auto& row : failed->GetAdapter().GetRows()) seen.rows.push_back(row.text.str());
                failedDialogs.push_back(seen);
                ++failedShown;
            }
            return std::optional<INT_PTR>(boxAnswer);
        });
    }

    LoadingModule* Module(int id) { return static_cast<LoadingModule*>(modules.at(id)); }
    void PostLoad(std::vector<std::wstring> paths, int id) {
        PostMessageW(Main()->GetHwnd(), SDlgMain::kMsgLoadFiles,
                     reinterpret_cast<WPARAM>(new std::vector<std::wstring>(std::move(paths))), id);
    }
    int Count(const wchar_t* layout) const { return static_cast<int>(std::count(boxes.begin(), boxes.end(), layout)); }
    // A drop of `paths` (none: data without a file list) at the middle of home card `cardId`.
    void DropOnCard(int cardId, const SOUI::DropPathList& paths) {
        Main()->UpdateLayout();
        SOUI::SWindow* card = Main()->FindChildByID(cardId);
        ASSERT_NE(card, nullptr);
        POINT pt{card->GetWindowRect().CenterPoint().x, card->GetWindowRect().CenterPoint().y};
        ::ClientToScreen(Main()->GetHwnd(), &pt);
        Drop(Main(), pt, paths);
    }
    // A drop of `paths` handed to `handler` through the kit's drop target.
    static void Drop(IFileDropHandler* handler, POINT pt, const SOUI::DropPathList& paths) {
        auto data = SOUI::SDropFilesDataObject::Create(paths);
        auto* target = new CDropTarget(handler);
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(data.get(), 0, POINTL{pt.x, pt.y}, &effect);
        target->Drop(data.get(), 0, POINTL{pt.x, pt.y}, &effect);
        target->Release();
    }

    // A later launch handing `paths` to the PDF page through a list file, as the hand-off does.
    void HandOver(const std::vector<std::wstring>& paths) {
        Main();
        const fs::path folder = win32::EncodeUtf8(ListFileFolder());
        fs::create_directories(folder);
        std::ofstream list(folder / "handed.txt");
        for (const std::wstring& path : paths) list << shell_testing::ListFileLine(path) << "\n";
        list.close();
        Main()->SetPendingArgs({L"compresspdf", L"handed.txt"});
        PostMessageW(Main()->GetHwnd(), SDlgMain::kMsgPendingArgs, SDlgMain::kPendingArgsRaise, 0);
        win32::PumpPending();
        win32::PumpPending();
    }

    std::vector<FailedDialog> failedDialogs;
    std::atomic<int> failedShown{0};  // failedDialogs' size, for loading threads
    std::atomic<HWND> loadingDialog{nullptr};
};

// Two launches naming another page arrive while the close question waits: nothing is asked or
// loaded inside it. Once it is answered they join one load: the page is asked once whether it may
// be left, and both lists reach the new page in arrival order.
TEST_F(SDlgMainLoadingTest, LaunchesDuringADialogWaitForItAndRunInOrder) {
    testing_support::ScopedVirtualClock clock;
    ShowModule(CModuleRegistry::kPdfToImage);
    ASSERT_TRUE(Main()->IsReady());
    testing_support::TempDir files;
    const fs::path folder = win32::EncodeUtf8(ListFileFolder());
    fs::create_directories(folder);
    std::vector<std::wstring> pdfs;
    for (const char* name : {"first", "second"}) {
        pdfs.push_back(win32::DecodeUtf8(files.WriteFile(std::string(name) + ".pdf", "x").string()));
        std::ofstream(folder / (std::string(name) + ".txt")) << shell_testing::ListFileLine(pdfs.back()) << "\n";
    }
    size_t boxesInside = 0;
    size_t asksInside = 0;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW& layout) -> std::optional<INT_PTR> {
        boxes.push_back(layout.str());
        if (layout == L"LAYOUT:XML_LOADINGFILES") return std::nullopt;
        if (boxes.size() == 1) {
            Main()->OnHandOffFrame({L"compresspdf", L"first.txt"});
            Main()->OnHandOffFrame({L"compresspdf", L"second.txt"});
            // The question's own loop, for a while.
            win32::PumpPending();
            clock->Advance(1000);
            boxesInside = boxes.size();
            asksInside = Module(CModuleRegistry::kPdfToImage)->confirmTitles.size();
        }
        return std::optional<INT_PTR>(2);
    });
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(boxesInside, 1u);
    EXPECT_EQ(asksInside, 0u);

    LoadingModule* pdf = Module(CModuleRegistry::kPdfCompress);
    // The question's end resumes the launches with a posted message; the loads then take time.
    for (int i = 0; i < 100 && pdf->accepted.size() < 2; ++i) {
        win32::PumpPending();
        clock->Advance(100);
    }
    EXPECT_EQ(pdf->accepted, pdfs);
    EXPECT_EQ(Module(CModuleRegistry::kPdfToImage)->confirmTitles, std::vector<std::wstring>{L"PDF压缩"});
    // The lists are read before the page they leave is asked, then handed over.
    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 2);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
    EXPECT_TRUE(Main()->GetPendingArgs().empty());
    EXPECT_FALSE(fs::exists(folder / "first.txt"));
    EXPECT_FALSE(fs::exists(folder / "second.txt"));
}

// A caller that writes its next list under the same name as soon as each launch was answered,
// while the close question waits: every list is the program's by then, and once the question is
// declined the launches for the page join one load with one list of failures.
TEST_F(SDlgMainLoadingTest, LaunchesReusingOneListNameJoinOneLoadAndLoseNothing) {
    testing_support::ScopedVirtualClock clock;
    ASSERT_TRUE(Main()->IsReady());
    testing_support::TempDir files;
    const fs::path folder = win32::EncodeUtf8(ListFileFolder());
    fs::create_directories(folder);
    std::vector<std::wstring> pdfs;
    std::vector<std::wstring> gone;
    std::vector<char> answers;
    std::vector<bool> nameFree;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dlg, const SOUI::SStringW& layout) -> std::optional<INT_PTR> {
        boxes.push_back(layout.str());
        if (layout == L"LAYOUT:XML_LOADINGFILES") return std::nullopt;
        if (auto* failed = dynamic_cast<SOUI::SDlgErrorResult*>(dlg); failed != nullptr) {
            FailedDialog seen{failed->GetMode(), {}, {}};
            for (const auto& row : failed->GetAdapter().GetRows()) seen.rows.push_back(row.text.str());
            failedDialogs.push_back(seen);
        }
        if (boxes.size() == 1) {
            for (const char* name : {"one", "two", "three"}) {
                pdfs.push_back(win32::DecodeUtf8(files.WriteFile(std::string(name) + ".pdf", "x").string()));
                gone.push_back(win32::DecodeUtf8((files.path() / (std::string(name) + "-gone.pdf")).string()));
                std::ofstream(folder / "files.lst")
                    << shell_testing::ListFileLine(pdfs.back()) << "\n" << shell_testing::ListFileLine(gone.back()) << "\n";
                answers.push_back(Main()->OnHandOffFrame({L"compresspdf", L"files.lst"}));
                nameFree.push_back(!fs::exists(folder / "files.lst"));
            }
            win32::PumpPending();
            clock->Advance(1000);
        }
        return std::optional<INT_PTR>(2);
    });
    SendMessageW(Main()->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(answers, std::vector<char>(3, kHandOffTaken));
    EXPECT_EQ(nameFree, std::vector<bool>(3, true));

    LoadingModule* pdf = Module(CModuleRegistry::kPdfCompress);
    for (int i = 0; i < 100 && failedDialogs.empty(); ++i) {
        win32::PumpPending();
        clock->Advance(100);
    }
    EXPECT_EQ(pdf->accepted, pdfs);
    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 1);
    ASSERT_EQ(failedDialogs.size(), 1u);
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + gone[0], L"2. " + gone[1],
                                            L"3. " + gone[2]};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    std::error_code ec;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()), 0);
}

TEST_F(SDlgMainLoadingTest, MaskNestsAndHidesOnlyAtDepthZero) {
    const HWND main = Main()->GetHwnd();
    SDlgMoDal* mask = Main()->GetBusyMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->IsWindowVisible());
    const struct {
        UINT msg;
        LRESULT result;
        int depth;
        bool visible;
    } kSteps[] = {{SDlgMain::kMsgShowMask, 0, 1, true},  {SDlgMain::kMsgShowMask, 0, 2, true},
                  {SDlgMain::kMsgHideMask, 1, 1, true},  {SDlgMain::kMsgHideMask, 1, 0, false},
                  {SDlgMain::kMsgHideMask, 1, 0, false}, {SDlgMain::kMsgShowMask, 0, 1, true}};
    int step = 0;
    for (const auto& s : kSteps) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(SendMessageW(main, s.msg, 0, 0), s.result);
        EXPECT_EQ(Main()->GetMaskDepth(), s.depth);
        EXPECT_EQ(mask->IsWindowVisible() != FALSE, s.visible);
    }
}

TEST_F(SDlgMainLoadingTest, MaskFollowsTheWindowSevenPixelsInside) {
    SDlgMoDal* mask = Main()->GetBusyMask();
    ASSERT_NE(mask, nullptr);
    // Centring the window after its initialisation sends no move: showing places the mask.
    SendMessageW(Main()->GetHwnd(), SDlgMain::kMsgShowMask, 0, 0);
    RECT main{};
    RECT start{};
    ::GetWindowRect(Main()->GetHwnd(), &main);
    ::GetWindowRect(mask->GetHwnd(), &start);
    EXPECT_EQ(start.left, main.left + 7);
    EXPECT_EQ(start.top, main.top + 7);
    EXPECT_EQ(start.right, main.right - 7);
    EXPECT_EQ(start.bottom, main.bottom - 7);
    for (UINT msg : {WM_MOVING, WM_SIZING}) {
        RECT rc{100, 50, 900, 650};
        SendMessageW(Main()->GetHwnd(), msg, 0, reinterpret_cast<LPARAM>(&rc));
        RECT got{};
        ::GetWindowRect(mask->GetHwnd(), &got);
        EXPECT_EQ(got.left, 107);
        EXPECT_EQ(got.top, 57);
        EXPECT_EQ(got.right, 893);
        EXPECT_EQ(got.bottom, 643);
    }
}

TEST_F(SDlgMainLoadingTest, FiveNamesLoadThreeReportTwoAndSwitchToTheModule) {
    Main()->SwitchModule(CModuleRegistry::kPdfToImage, 0);
    ASSERT_EQ(Registry().currentId, CModuleRegistry::kPdfToImage);
    PostLoad({L"/a/1.pdf", L"/a/2.pdf", L"/a/1.pdf", L"/a/x.txt", L"/a/3.pdf"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();

    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 1);
    EXPECT_EQ(Module(CModuleRegistry::kPdfCompress)->accepted.size(), 3u);
    // 1336 refreshes the page that is current while loading.
    EXPECT_EQ(Module(CModuleRegistry::kPdfToImage)->listUpdates, 3);
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].mode, 0);
    EXPECT_EQ(failedDialogs[0].headline, L"2 个文件导入失败，请检查失败原因");
    // Reasons in map order ("不" sorts before "已").
    const std::vector<std::wstring> rows = {kUnsupported, L"1. /a/x.txt", kDuplicate, L"1. /a/1.pdf"};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
    EXPECT_EQ(Main()->GetLoadingDialog(), nullptr);
}

TEST_F(SDlgMainLoadingTest, StopMidListEndsAfterTheCurrentPathAndStillReports) {
    Main();
    LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
    module->afterPath = [this, module](int index) {
        if (index != 1) return;
        // The user closes the dialog while the second path is handled.
        while (loadingDialog.load() == nullptr) std::this_thread::yield();
        PostMessageW(loadingDialog.load(), WM_CLOSE, 0, 0);
        while (module->cancelRequested == 0) std::this_thread::yield();
    };
    PostLoad({L"/a/1.pdf", L"/a/x.txt", L"/a/2.pdf", L"/a/3.pdf"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();
    win32::PumpPending();
    EXPECT_EQ(module->accepted, std::vector<std::wstring>{L"/a/1.pdf"});
    EXPECT_EQ(module->cancelRequested, 0);
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].headline, L"1 个文件导入失败，请检查失败原因");
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
    EXPECT_EQ(Main()->GetLoadingDialog(), nullptr);
}

// A load stopped while its page is stuck in a path is left to end on its own; a new load of that
// page waits for that end, so the late end message neither closes the new load's dialog nor
// reads the page's failures while the new load writes them.
TEST_F(SDlgMainLoadingTest, ALoadOfAPageWhoseStoppedLoaderIsStillBusyWaitsForItsEnd) {
    Main();
    LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
    std::atomic<bool> release{false};
    std::atomic<int> firstPaths{0};
    module->afterPath = [&](int index) {
        if (index != 0) return;
        if (++firstPaths == 1) {
            // The user closes the dialog while the page is stuck in its first path.
            while (loadingDialog.load() == nullptr) std::this_thread::yield();
            PostMessageW(loadingDialog.load(), WM_CLOSE, 0, 0);
            while (!release) std::this_thread::yield();
            return;
        }
        // The second load goes on once the first one's failures were shown.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (failedShown.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    };
    PostLoad({L"/a/x.txt", L"/a/1.pdf"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();
    EXPECT_EQ(Main()->GetLoadingDialog(), nullptr);
    loadingDialog = nullptr;

    // The stuck path ends once the second load is waiting (or, should it not wait, once its
    // dialog shows).
    std::atomic<bool> secondPosted{false};
    std::thread page([&] {
        while (loadingDialog.load() == nullptr && !secondPosted) std::this_thread::yield();
        release = true;
    });
    PostLoad({L"/a/2.pdf", L"/a/3.pdf"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();
    secondPosted = true;
    const bool ended = testing_support::PumpUntil(
        [&] { return Count(L"LAYOUT:XML_LOADINGFILES") == 2 && Main()->GetLoadingDialog() == nullptr; }, 30);
    page.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(module->accepted, (std::vector<std::wstring>{L"/a/2.pdf", L"/a/3.pdf"}));
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].rows, (std::vector<std::wstring>{kUnsupported, L"1. /a/x.txt"}));
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
}

TEST_F(SDlgMainLoadingTest, AllRejectedShowsFailuresWithoutSwitching) {
    PostLoad({L"/a/x.txt", L"/a/y.doc"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].headline, L"2 个文件导入失败，请检查失败原因");
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kHomeId);
}

TEST_F(SDlgMainLoadingTest, SecondRequestDuringLoadingRunsAfterTheFirst) {
    PostLoad({L"/a/1.pdf"}, CModuleRegistry::kPdfCompress);
    PostLoad({L"/b/2.pdf", L"/b/3.pdf"}, CModuleRegistry::kPdfCompress);
    win32::PumpPending();
    win32::PumpPending();
    LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
    const std::vector<std::vector<std::wstring>> lists = {{L"/a/1.pdf"}, {L"/b/2.pdf", L"/b/3.pdf"}};
    EXPECT_EQ(module->lists, lists);
    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 2);
    EXPECT_TRUE(failedDialogs.empty());
}

TEST_F(SDlgMainLoadingTest, EmptyListOrUnknownModuleLoadsNothing) {
    PostLoad({}, CModuleRegistry::kPdfCompress);
    PostLoad({L"/a/1.pdf"}, 3);
    PostLoad({L"/a/1.pdf"}, 11);
    win32::PumpPending();
    EXPECT_EQ(Count(L"LAYOUT:XML_TIP"), 1);
    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 0);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kHomeId);
}

TEST_F(SDlgMainLoadingTest, FolderDroppedOnACardLoadsEveryFileBelowIt) {
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "in";
    fs::create_directories(root / "sub");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "sub/d.pdf", "sub/e.pdf"}) std::ofstream(root / name) << "x";
    DropOnCard(104, SOUI::DropPathList(std::vector<SOUI::SStringW>{SOUI::SStringW(root.wstring().c_str())}));
    win32::PumpPending();
    LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
    EXPECT_EQ(module->accepted.size(), 5u);
    EXPECT_TRUE(failedDialogs.empty());
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
}

// Thousands of files, a link back to the top and a name whose bytes are not UTF-8. Run by the
// next test in a child whose address space is bounded: a walk that went round the link without
// end would take the child down, not the whole test program.
TEST_F(SDlgMainLoadingTest, DISABLED_ChildLargeLoopingFolderLoadsEachFileOnceAndReportsUnreadableNames) {
    ASSERT_NE(std::getenv("PELLORA_LOOPING_FOLDER_CHILD"), nullptr)
        << "run by LargeLoopingFolderLoadsEachFileOnceAndReportsUnreadableNames";
    Main();
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t bound = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{2} << 30);
    const rlimit limit{bound, bound};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "many";
    fs::create_directories(root / "sub");
    constexpr int kFiles = 2500;
    for (int i = 0; i < kFiles; ++i) std::ofstream(root / (i % 2 ? "sub" : ".") / (std::to_string(i) + ".pdf")) << "x";
    fs::create_directory_symlink(root, root / "sub" / "loop");
    std::ofstream(fs::path(root.string() + "/bad\xff\xfe.pdf")) << "x";
    DropOnCard(104, SOUI::DropPathList(std::vector<SOUI::SStringW>{SOUI::SStringW(root.wstring().c_str())}));
    win32::PumpPending();

    LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
    EXPECT_EQ(module->accepted.size(), static_cast<size_t>(kFiles));
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].headline, L"1 个文件导入失败，请检查失败原因");
    ASSERT_EQ(failedDialogs[0].rows.size(), 2u);
    EXPECT_EQ(failedDialogs[0].rows[0], SDlgMain::kReasonUnreadableName);
    EXPECT_NE(failedDialogs[0].rows[1].find(L"bad\uFFFD\uFFFD.pdf"), std::wstring::npos) << failedDialogs[0].rows[1];
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
}

TEST_F(SDlgMainLoadingTest, LargeLoopingFolderLoadsEachFileOnceAndReportsUnreadableNames) {
    testing_support::TempDir logDir;
    const std::string log = (logDir.path() / "child.log").string();
    const pid_t child = testing_support::StartSelfAsChild(
        "SDlgMainLoadingTest.DISABLED_ChildLargeLoopingFolderLoadsEachFileOnceAndReportsUnreadableNames",
        {"PELLORA_LOOPING_FOLDER_CHILD=1"}, log);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the child was ended by signal " + std::to_string(WTERMSIG(status))
                                : "the child exited with " + std::to_string(WEXITSTATUS(status)))
        << "; its last output:\n"
        << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << "the child ran no case";
}

// The drop only takes the names: folders are read on the loading dialog's thread when their
// load runs, so the window goes on serving while a big folder is walked. A folder gone by then
// is reported as a name of nothing.
TEST_F(SDlgMainLoadingTest, ADroppedFolderIsReadByItsLoadNotByTheDrop) {
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "in";
    fs::create_directories(root);
    for (int i = 0; i < 50; ++i) std::ofstream(root / (std::to_string(i) + ".pdf")) << "x";
    DropOnCard(104, SOUI::DropPathList(std::vector<SOUI::SStringW>{SOUI::SStringW(root.wstring().c_str())}));
    fs::remove_all(root);
    win32::PumpPending();
    EXPECT_TRUE(Module(CModuleRegistry::kPdfCompress)->accepted.empty());
    ASSERT_EQ(failedDialogs.size(), 1u);
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + root.wstring()};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kHomeId);
}

// A folder that gives no file is named in the failure list, whether dropped beside a file or
// handed over alone.
TEST_F(SDlgMainLoadingTest, AFolderThatGivesNoFileIsNamedInTheFailureList) {
    Main();
    testing_support::TempDir dir;
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty / "sub");
    const fs::path pdf = dir.path() / "ok.pdf";
    std::ofstream(pdf) << "x";
    const struct {
        const char* name;
        bool handOver;
        std::vector<std::wstring> named;
        std::vector<std::wstring> accepted;
    } kRows[] = {
        {"dropped beside a file", false, {empty.wstring(), pdf.wstring()}, {pdf.wstring()}},
        {"handed over alone", true, {empty.wstring()}, {}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        failedDialogs.clear();
        LoadingModule* module = Module(CModuleRegistry::kPdfCompress);
        module->accepted.clear();
        if (row.handOver) {
            HandOver(row.named);
        } else {
            std::vector<SOUI::SStringW> names;
            for (const std::wstring& name : row.named) names.emplace_back(name.c_str());
            DropOnCard(104, SOUI::DropPathList(names));
            win32::PumpPending();
        }
        EXPECT_EQ(module->accepted, row.accepted);
        ASSERT_EQ(failedDialogs.size(), 1u);
        EXPECT_EQ(failedDialogs[0].headline, L"1 个文件导入失败，请检查失败原因");
        const std::vector<std::wstring> rows = {SDlgMain::kReasonNoFileToLoad, L"1. " + empty.wstring()};
        EXPECT_EQ(failedDialogs[0].rows, rows);
    }
}

TEST_F(SDlgMainLoadingTest, TooLongDroppedNameIsReportedWholeNeverCut) {
    testing_support::TempDir dir;
    const fs::path pdf = dir.path() / "ok.pdf";
    std::ofstream(pdf) << "x";
    // Cut at 259 characters it would name the existing folder.
    const std::wstring longName = dir.path().wstring() + L"/" + std::wstring(300, L'n') + L".pdf";
    DropOnCard(104, SOUI::DropPathList(std::vector<SOUI::SStringW>{SOUI::SStringW(longName.c_str()),
                                                                   SOUI::SStringW(pdf.wstring().c_str())}));
    win32::PumpPending();
    EXPECT_EQ(Module(CModuleRegistry::kPdfCompress)->accepted, std::vector<std::wstring>{pdf.wstring()});
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].headline, L"1 个文件导入失败，请检查失败原因");
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + longName};
    EXPECT_EQ(failedDialogs[0].rows, rows);
}

// The drop handler of a page: what is dropped on it goes to its own module.
class PageDropHandler : public IFileDropHandler {
public:
    PageDropHandler(SDlgMain* main, int id) : m_main(main), m_id(id) {}
    void OnDrop(HDROP hDrop) override { m_main->LoadDroppedFiles(hDrop, m_id); }
    void OnDragEnter() override {}
    void OnDragLeave() override {}

private:
    SDlgMain* m_main;
    int m_id;
};

TEST_F(SDlgMainLoadingTest, PageDropTakesTheSamePathAndReportsNamesThatAreGone) {
    testing_support::TempDir dir;
    const fs::path pdf = dir.path() / "ok.pdf";
    std::ofstream(pdf) << "x";
    const std::wstring gone = (dir.path() / "gone.pdf").wstring();
    PageDropHandler page(Main(), CModuleRegistry::kPdfToImage);
    Drop(&page, POINT{0, 0},
         SOUI::DropPathList(std::vector<SOUI::SStringW>{SOUI::SStringW(gone.c_str()),
                                                        SOUI::SStringW(pdf.wstring().c_str())}));
    win32::PumpPending();
    EXPECT_EQ(Module(CModuleRegistry::kPdfToImage)->accepted, std::vector<std::wstring>{pdf.wstring()});
    ASSERT_EQ(failedDialogs.size(), 1u);
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + gone};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfToImage);
}

// A later launch names a missing file and a folder, each with a name the page takes, beside a
// real file: the missing one is reported as a drop reports it, the folder gives its files.
TEST_F(SDlgMainLoadingTest, HandedOverPathsAreCheckedAndExpandedAsDropsAre) {
    testing_support::TempDir dir;
    const fs::path pdf = dir.path() / "ok.pdf";
    std::ofstream(pdf) << "x";
    const fs::path folder = dir.path() / "folder.pdf";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "a.pdf") << "x";
    std::ofstream(folder / "sub" / "b.pdf") << "x";
    const std::wstring gone = (dir.path() / "gone.pdf").wstring();
    HandOver({gone, folder.wstring(), pdf.wstring()});

    std::vector<std::wstring> accepted = Module(CModuleRegistry::kPdfCompress)->accepted;
    std::sort(accepted.begin(), accepted.end());
    const std::vector<std::wstring> want = {(folder / "a.pdf").wstring(), (folder / "sub" / "b.pdf").wstring(),
                                            pdf.wstring()};
    EXPECT_EQ(accepted, want);
    ASSERT_EQ(failedDialogs.size(), 1u);
    EXPECT_EQ(failedDialogs[0].headline, L"1 个文件导入失败，请检查失败原因");
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + gone};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
}

// A launch's list file is taken (moved to a name of the program's own) as the launch is
// accepted, and read by the loading dialog's thread, not by the window's: the taken list is still
// there when the dialog opens, and gone once its names reached the page.
TEST_F(SDlgMainLoadingTest, AHandedOverListIsReadOnTheLoadingThread) {
    testing_support::TempDir dir;
    const fs::path pdf = dir.path() / "listed.pdf";
    std::ofstream(pdf) << "x";
    const fs::path folder = win32::EncodeUtf8(ListFileFolder());
    const auto lists = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator());
    };
    std::optional<long> listsAtOpen;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW& layout) -> std::optional<INT_PTR> {
        boxes.push_back(layout.str());
        if (layout != L"LAYOUT:XML_LOADINGFILES") return std::optional<INT_PTR>(boxAnswer);
        if (!listsAtOpen.has_value()) listsAtOpen = lists();
        return std::nullopt;
    });
    // The loader starts as the dialog opens, just before it is seen here: a list it reads in a
    // moment could be gone by then on a busy machine. Read on the window's thread, any list is.
    HandOver(std::vector<std::wstring>(100000, pdf.wstring()));
    ASSERT_TRUE(listsAtOpen.has_value());
    EXPECT_EQ(*listsAtOpen, 1);
    EXPECT_EQ(lists(), 0);
    EXPECT_EQ(Module(CModuleRegistry::kPdfCompress)->accepted, std::vector<std::wstring>{pdf.wstring()});
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kPdfCompress);
}

// A launch for another page: the page shown is asked whether it may be left only once the list
// has given files, after the dialog that read it closed; refused, nothing is loaded.
TEST_F(SDlgMainLoadingTest, TheCurrentPageIsAskedOnlyWhenTheListGivesFiles) {
    testing_support::TempDir dir;
    const std::wstring pdf = win32::DecodeUtf8(dir.WriteFile("given.pdf", "x").string());
    const std::wstring gone = win32::DecodeUtf8((dir.path() / "gone.pdf").string());
    const struct {
        const char* name;
        std::wstring listed;
        bool agree;
        bool asked;
        bool loaded;
        size_t reports;
    } kRows[] = {
        {"a file, the page agrees", pdf, true, true, true, 0},
        {"a file, the page refuses", pdf, false, true, false, 0},
        {"only a missing name", gone, true, false, false, 1},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        ShowModule(CModuleRegistry::kPdfToImage);
        LoadingModule* page = Module(CModuleRegistry::kPdfToImage);
        page->confirmTitles.clear();
        page->confirmAnswer = row.agree;
        Module(CModuleRegistry::kPdfCompress)->accepted.clear();
        std::optional<size_t> askedWhileLoading;
        size_t reports = 0;
        SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dlg, const SOUI::SStringW& layout) -> std::optional<INT_PTR> {
            if (dynamic_cast<SOUI::SDlgErrorResult*>(dlg) != nullptr) ++reports;
            if (layout != L"LAYOUT:XML_LOADINGFILES") return std::optional<INT_PTR>(boxAnswer);
            if (!askedWhileLoading.has_value()) askedWhileLoading = page->confirmTitles.size();
            return std::nullopt;
        });
        HandOver({row.listed});
        EXPECT_EQ(askedWhileLoading, std::optional<size_t>(0));
        EXPECT_EQ(page->confirmTitles.size(), row.asked ? 1u : 0u);
        EXPECT_EQ(Module(CModuleRegistry::kPdfCompress)->accepted,
                  row.loaded ? std::vector<std::wstring>{pdf} : std::vector<std::wstring>{});
        EXPECT_EQ(Registry().currentId, row.loaded ? CModuleRegistry::kPdfCompress : CModuleRegistry::kPdfToImage);
        EXPECT_EQ(reports, row.reports);
        page->confirmAnswer = true;
    }
}

// Nothing handed over exists: the user hears why, and no page takes anything or is shown.
TEST_F(SDlgMainLoadingTest, HandedOverPathsThatAllFailAreReportedWithoutALoad) {
    testing_support::TempDir dir;
    const std::wstring gone = (dir.path() / "gone.pdf").wstring();
    HandOver({gone});
    EXPECT_TRUE(Module(CModuleRegistry::kPdfCompress)->accepted.empty());
    ASSERT_EQ(failedDialogs.size(), 1u);
    const std::vector<std::wstring> rows = {SDlgMain::kReasonUnreadableName, L"1. " + gone};
    EXPECT_EQ(failedDialogs[0].rows, rows);
    EXPECT_EQ(Registry().currentId, CModuleRegistry::kHomeId);
}

TEST_F(SDlgMainLoadingTest, DropWithoutFileListOnlyTellsTheUser) {
    DropOnCard(104, std::nullopt);
    win32::PumpPending();
    EXPECT_EQ(Count(L"LAYOUT:XML_TIP"), 1);
    EXPECT_EQ(Count(L"LAYOUT:XML_LOADINGFILES"), 0);
    EXPECT_TRUE(Module(CModuleRegistry::kPdfCompress)->lists.empty());
}

}  // namespace
