/*
 * Checks the file-list load loop from both sides: a loader runs RunFileListLoad while the test
 * thread, which owns the main window, pumps the messages that reach it. The fixture's window
 * handler stores the file-loaded and load-done messages in `posted`, and the LoadRecord given to
 * the loop carries its progress, the cancel request and the refused paths by reason. A test waits
 * for the done message, and joins a thread it started itself, before it reads the failures.
 */
#include "FileListLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ConvertItem.h"
#include "ConvertRowList.h"
#include "FifoSource.h"
#include "MainWindowHandle.h"
#include "SDlgMain.h"
#include "TempDir.h"
#include "TestWindow.h"
#include "Utf.h"

namespace {

// Supplies the shared progress fields only. The tests hand it to RunFileListLoad themselves, so
// LoadFiles has nothing to do.
class LoadRecord : public ILoadingFilePart {
public:
    void LoadFiles(std::vector<std::wstring>) override {}
};

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The loading dialog's thread runs the loop while the UI thread reads its progress and cancels.
class FileListLoadThreadTest : public ::testing::Test {
protected:
    FileListLoadThreadTest()
        : m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              // The handler runs on the thread that pumps, so `posted` needs no lock. Other
              // messages go to the default handler, whose answers window creation depends on.
              if (m == SDlgMain::kMsgFileLoaded || m == SDlgMain::kMsgLoadFilesDone) {
                  posted.push_back({m, w, l});
                  return 0;
              }
              return DefWindowProcW(h, m, w, l);
          }) {
        SetMainWindowHandle(m_window.Handle());
    }
    ~FileListLoadThreadTest() override { SetMainWindowHandle(nullptr); }

    void PumpUntilDone() {
        MSG msg{};
        // Stops once the newest recorded message is the done message, so that one has to come
        // last. GetMessageW blocks on an empty queue and ends the loop by returning 0 on WM_QUIT.
        while ((posted.empty() || posted.back().msg != SDlgMain::kMsgLoadFilesDone) && GetMessageW(&msg, nullptr, 0, 0)) {
            DispatchMessageW(&msg);
        }
    }
    int Count(UINT msg) const {
        int n = 0;
        for (const Posted& p : posted) n += p.msg == msg ? 1 : 0;
        return n;
    }

    testing_support::TestWindow m_window;
    // Built after m_window and destroyed before it, so the handler must not touch it for messages
    // sent while the window is created or destroyed.
    std::vector<Posted> posted;
};

TEST_F(FileListLoadThreadTest, RefusalsAreFiledByReasonAndTheEndNamesTheModuleWhenRowsExist) {
    LoadRecord record;
    std::atomic<int> accepted{0};
    const std::vector<std::wstring> paths = {L"/a.pdf", L"/b.txt", L"/c.pdf", L"/d.doc"};
    std::thread loader([&] {
        RunFileListLoad(
            record, paths,
            [&](const std::wstring& path) {
                // An empty result accepts the path; other text is the reason it is filed under.
                // The length is tested first because size() - 4 would wrap on a shorter path.
                if (path.size() > 4 && path.substr(path.size() - 4) == L".pdf") {
                    ++accepted;
                    return std::wstring();
                }
                return std::wstring(L"不支持该文件格式");
            },
            true, [&] { return accepted > 0; }, 4);
    });
    PumpUntilDone();
    loader.join();
    EXPECT_EQ(Count(SDlgMain::kMsgFileLoaded), 2);
    ASSERT_EQ(Count(SDlgMain::kMsgLoadFilesDone), 1);
    // This 4 is the loop's last argument, handed back because rows exist, and not the number of
    // paths, which is also 4 here.
    EXPECT_EQ(posted.back().lParam, 4);
    EXPECT_EQ(posted.back().wParam, reinterpret_cast<WPARAM>(&record.failures));
    EXPECT_EQ(record.failures[L"不支持该文件格式"], (std::vector<std::wstring>{L"/b.txt", L"/d.doc"}));
    EXPECT_EQ(record.loadedCount, 4);
    EXPECT_EQ(record.loading, 0);
}

TEST_F(FileListLoadThreadTest, ACancelEndsTheLoadAfterTheCurrentPathAndAnEmptyListGivesMinusOne) {
    LoadRecord record;
    std::atomic<bool> inSecond{false};
    std::atomic<bool> release{false};
    const std::vector<std::wstring> paths = {L"/a.txt", L"/b.txt", L"/c.txt", L"/d.txt"};
    std::thread loader([&] {
        RunFileListLoad(
            record, paths,
            [&](const std::wstring& path) {
                if (path == L"/b.txt") {
                    inSecond = true;
                    while (!release) std::this_thread::yield();
                }
                return std::wstring(L"不支持该文件格式");
            },
            false, [] { return false; }, 4);
    });
    while (!inSecond) std::this_thread::yield();
    // The loader is parked in the check of /b.txt, so these values cannot move while they are
    // read.
    EXPECT_EQ(record.loading, 1);
    EXPECT_EQ(record.currentIndex, 1);
    // Set before the release, so the loop finds it when the check returns; the other way round it
    // could go on to /c.txt and count 3.
    record.cancelRequested = 1;
    release = true;
    PumpUntilDone();
    loader.join();
    EXPECT_EQ(record.loadedCount, 2);  // the file being looked at is still finished
    EXPECT_EQ(record.failures[L"不支持该文件格式"].size(), 2u);
    EXPECT_EQ(Count(SDlgMain::kMsgFileLoaded), 0);
    // The same last argument was 4, but the rows callback answers false, so -1 comes instead.
    EXPECT_EQ(posted.back().lParam, -1);
}

// A FIFO named like a PDF must neither hang the loading thread nor become a row; it is refused
// as an unreadable name, with the files around it loaded as usual.
TEST_F(FileListLoadThreadTest, SpecialFilesAreRefusedAsUnreadableBeforeThePageOpensThem) {
    testing_support::TempDir dir;
    const testing_support::FifoSource fifo(dir.path() / "x.pdf");
    ASSERT_TRUE(fifo.made());
    const std::wstring fifoPath = win32::PathFromNative(fifo.path().string());
    const std::wstring devicePath = L"/dev/null";
    const std::vector<std::wstring> paths = {win32::PathFromNative(dir.WriteFile("a.pdf", "%PDF-").string()), fifoPath,
                                             devicePath,
                                             win32::PathFromNative(dir.WriteFile("b.pdf", "%PDF-").string())};
    LoadRecord record;
    ConvertRowList<ConvertItem> rows;  // what the PDF pages' list adapters add to
    // Opening a FIFO to read normally waits for a writer, so a load that opened x.pdf would not
    // come back.
    const bool finished = fifo.FinishesWithoutBlocking([&] {
        RunFileListLoad(
            record, paths, [&](const std::wstring& path) { return rows.Add(path); }, true,
            [&] { return rows.Count() > 0; }, 4);
    });
    EXPECT_TRUE(finished) << "the loading thread blocked on the FIFO";
    PumpUntilDone();
    std::vector<std::wstring> listed;
    for (const auto& item : rows.Snapshot()) listed.push_back(item->sourcePath);
    EXPECT_EQ(listed, (std::vector<std::wstring>{paths[0], paths[3]}));
    EXPECT_EQ(record.failures, (FailureMap{{SDlgMain::kReasonUnreadableName, {fifoPath, devicePath}}}));
    EXPECT_EQ(Count(SDlgMain::kMsgFileLoaded), 2);
    // Refused paths count as handled: two rows and two refusals make 4.
    EXPECT_EQ(record.loadedCount, 4);
}

}  // namespace
