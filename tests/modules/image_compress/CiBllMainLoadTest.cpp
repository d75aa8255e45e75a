/*
 * Runs the image loader on the test's own thread and checks where each given path ends up: as a
 * row of the task list or as a failure filed under a reason. The paths go in through LoadFiles
 * together with a LoadRecord, which collects the failures and can ask for a stop. The loader
 * reports to a test window, whose handler counts listed files and keeps the closing value, so a
 * test pumps the message queue before it reads those two. The back end is a singleton and is
 * destroyed after each test.
 */
#include "CiBllMain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "MainWindowHandle.h"
#include "SDlgMain.h"
#include "ScopedFileAccessChecks.h"
#include "TempDir.h"
#include "TestWindow.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;

// A loading record that asks to stop once `stopAfterFailures` refusals were filed.
class LoadRecord : public ILoadingFilePart {
public:
    void LoadFiles(std::vector<std::wstring>) override {}
    void AddFailedFile(const std::wstring& reason, const std::wstring& path) override {
        // The base files the failure first, so the refusal that triggers the stop is still in the
        // record.
        ILoadingFilePart::AddFailedFile(reason, path);
        if (++filed == stopAfterFailures) cancelRequested = 1;
    }
    int filed = 0;
    // The count starts at 0 and only grows, so -1 is never reached and the record does not ask for
    // a stop.
    int stopAfterFailures = -1;
};

// The loader of the image page on this thread, with a main window that keeps 1335 and 1336.
class CiBllMainLoadTest : public ::testing::Test {
protected:
    CiBllMainLoadTest()
        : m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m == SDlgMain::kMsgFileLoaded) ++fileLoaded;
              if (m == SDlgMain::kMsgLoadFilesDone) done.push_back(l);
              return DefWindowProcW(h, m, w, l);
          }) {
        SetMainWindowHandle(m_window.Handle());
    }
    ~CiBllMainLoadTest() override {
        // The global handle is cleared before m_window is destroyed, and the singleton goes too,
        // so the next test starts with an empty list and no state flags.
        SetMainWindowHandle(nullptr);
        CiBllMain::DestroyInstance();
    }
    void Pump() {
        // Empties the queue without waiting: PeekMessageW returns zero once nothing is left.
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    testing_support::ScopedDataHome m_home;
    testing_support::TempDir dir;
    testing_support::TestWindow m_window;
    int fileLoaded = 0;
    std::vector<LPARAM> done;
};

TEST_F(CiBllMainLoadTest, EachPathIsListedOrFiledUnderItsReason) {
    using testing_support::MakeImage;
    const fs::path good = dir.path() / "photo 名 100%.PNG";
    ASSERT_TRUE(MakeImage({"-size", "64x48", "xc:red"}, good));
    const fs::path tooWide = dir.path() / "wide.png";
    // Only the width is out of range here; at 2 pixels high the picture is tiny in area, so the
    // refusal must come from looking at a single side.
    ASSERT_TRUE(testing_support::MakeImageWithPillow("Image.new('1', (60000, 2)).save(out)", tooWide));
    dir.WriteFile("notes.png", "no pixels");
    dir.WriteFile("report.brf", "x");
    dir.WriteFile("noext", "x");
    // The dot is in the folder's name, so the file itself has no extension and is refused like
    // "noext".
    dir.WriteFile("old.jpg/readme", "x");
    const std::wstring base = dir.Wide() + L"/";
    const std::wstring goodPath = FromUtf8(good.string());  // the program's own UTF-8 conversion
    const std::vector<std::wstring> paths = {
        goodPath, base + L"report.brf", base + L"noext", base + L"old.jpg/readme",
        goodPath, base + L"notes.png", tooWide.wstring(),
    };
    LoadRecord record;
    CiBllMain& bll = CiBllMain::Instance();
    bll.LoadFiles(record, paths, true, m_window.Handle());
    Pump();
    // The subscript adds an empty list for a reason that was not filed, so a missing reason shows
    // up as a mismatch.
    EXPECT_EQ(record.failures[L"不支持该文件格式"],
              (std::vector<std::wstring>{base + L"report.brf", base + L"noext", base + L"old.jpg/readme"}));
    EXPECT_EQ(record.failures[L"已存在重复文件"], std::vector<std::wstring>{goodPath});
    EXPECT_EQ(record.failures[L"解析失败"], std::vector<std::wstring>{base + L"notes.png"});
    EXPECT_EQ(record.failures[L"图片尺寸过大，无法处理"], std::vector<std::wstring>{tooWide.wstring()});
    ASSERT_EQ(bll.taskMgr.items.Count(), 1);
    const CiImageItem row = bll.taskMgr.items.GetAt(0);
    EXPECT_EQ(row.dimensionText.str(), L"64*48");
    EXPECT_EQ(row.extension.str(), L"PNG");
    // Refused paths count as handled too: 1 listed, 3 unsupported, 1 duplicate, 1 unparsable and 1
    // too wide make 7, while the window hears of the one listed file.
    EXPECT_EQ(record.loadedCount.load(), 7);
    EXPECT_EQ(fileLoaded, 1);
    EXPECT_EQ(done, std::vector<LPARAM>{1});
}

// A photo beyond 50000 px a side is refused when it is added, saying it is too large.
TEST_F(CiBllMainLoadTest, AnImageBeyondTheSideLimitIsRefusedAsTooLarge) {
    const fs::path huge = dir.path() / "scan.png";
    ASSERT_TRUE(testing_support::MakeBlankPng(huge, 60000, 60000));
    LoadRecord record;
    CiBllMain& bll = CiBllMain::Instance();
    bll.LoadFiles(record, {huge.wstring()}, true, m_window.Handle());
    Pump();
    // Comparing the whole map also proves that no second reason was filed for the same path.
    EXPECT_EQ(record.failures, (FailureMap{{L"图片尺寸过大，无法处理", {huge.wstring()}}}));
    EXPECT_EQ(bll.taskMgr.items.Count(), 0);
}

// A picture that cannot be read for want of permission says so, as a run would, instead of
// "解析失败" (the permission bits hold for this thread, also as root).
TEST_F(CiBllMainLoadTest, APictureWithoutReadPermissionIsRefusedForIt) {
    const fs::path photo = dir.path() / "locked.jpg";
    ASSERT_TRUE(testing_support::MakeImage({"-size", "16x16", "xc:blue"}, photo));
    fs::permissions(photo, fs::perms::none);
    LoadRecord record;
    {
        // The checks hold for the load alone and are lifted before the queue is pumped. Hold() is
        // asserted first, because without enforced permission bits the picture would simply load
        // and the test would prove nothing.
        const testing_support::ScopedFileAccessChecks checks;
        ASSERT_TRUE(checks.Hold());
        CiBllMain::Instance().LoadFiles(record, {photo.wstring()}, true, m_window.Handle());
    }
    Pump();
    EXPECT_EQ(record.failures, (FailureMap{{L"权限不足", {photo.wstring()}}}));
    EXPECT_EQ(CiBllMain::Instance().taskMgr.items.Count(), 0);
}

// A FIFO named like an image is no file to list: refused as an unreadable name, never opened
// (its open would wait for a writer).
TEST_F(CiBllMainLoadTest, AFifoIsRefusedAsUnreadableWithoutBlocking) {
    const fs::path photo = dir.path() / "photo.jpg";
    ASSERT_TRUE(testing_support::MakeImage({"-size", "16x16", "xc:blue"}, photo));
    const fs::path fifo = dir.path() / "x.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LoadRecord record;
    CiBllMain& bll = CiBllMain::Instance();
    // The FIFO comes first, so the photo behind it is listed only if the loader gets past the FIFO
    // without hanging.
    bll.LoadFiles(record, {fifo.wstring(), photo.wstring()}, true, m_window.Handle());
    Pump();
    EXPECT_EQ(record.failures[SDlgMain::kReasonUnreadableName], std::vector<std::wstring>{fifo.wstring()});
    ASSERT_EQ(bll.taskMgr.items.Count(), 1);
    EXPECT_EQ(bll.taskMgr.items.GetAt(0).path.str(), photo.wstring());
    EXPECT_EQ(done, std::vector<LPARAM>{1});
}

TEST_F(CiBllMainLoadTest, ACancelEndsAfterTheCurrentFileAndAnEmptyListEndsWithMinusOne) {
    const std::wstring base = dir.Wide() + L"/";
    LoadRecord record;
    record.stopAfterFailures = 2;
    CiBllMain::Instance().LoadFiles(record, {base + L"a.brf", base + L"b.brf", base + L"c.brf", base + L"d.brf"}, true,
                                    m_window.Handle());
    Pump();
    // The second refusal sets the stop flag from inside the loader's own call. That file is
    // finished and counted, and c.brf and d.brf are not looked at.
    EXPECT_EQ(record.filed, 2);
    EXPECT_EQ(record.loadedCount.load(), 2);
    // Nothing was listed, and the single closing message carries -1 where the runs that listed a
    // picture carry 1.
    EXPECT_EQ(done, std::vector<LPARAM>{-1});
    EXPECT_EQ(fileLoaded, 0);
}

// Files loaded while a batch converts are listed as ready and wait for the next start.
TEST_F(CiBllMainLoadTest, FilesLoadedDuringABatchWaitAsReady) {
    const fs::path photo = dir.path() / "late.jpg";
    ASSERT_TRUE(testing_support::MakeImage({"-size", "32x24", "xc:blue"}, photo));
    CiBllMain& bll = CiBllMain::Instance();
    // Only the flags are set and no task is queued, so a task name found after the load could come
    // only from the load itself.
    bll.AddState(CiBllMain::BLL_CONVERTING | CiBllMain::BLL_BATCH);
    LoadRecord record;
    bll.LoadFiles(record, {photo.wstring()}, true, m_window.Handle());
    Pump();
    ASSERT_EQ(bll.taskMgr.items.Count(), 1);
    const CiImageItem row = bll.taskMgr.items.GetAt(0);
    EXPECT_EQ(row.runState, CiImageItem::kReady);
    EXPECT_EQ(row.result, CiImageItem::kNoOutcome);
    EXPECT_TRUE(bll.taskMgr.GetTaskNames().empty());
    EXPECT_EQ(done, std::vector<LPARAM>{1});
}

}  // namespace
