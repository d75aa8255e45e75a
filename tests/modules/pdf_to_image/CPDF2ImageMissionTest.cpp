#include "CPDF2ImageMission.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GlobalSetting.h"
#include "GsTestSupport.h"
#include "ImageMissionSupport.h"
#include "LongDrawingPdf.h"
#include "NameSwapper.h"
#include "PendingOutput.h"

namespace {

namespace fs = std::filesystem;
using image_mission_test::FilesIn;
using image_mission_test::Wide;
using Names = std::vector<std::string>;
using ItemPtr = std::shared_ptr<CPDF2ImageItem>;

class CPDF2ImageMissionTest : public image_mission_test::ManagerFixture {
protected:
    std::wstring Marked(const wchar_t* text) const { return mission_test::MissionEnvironment::Tr(text); }

    void ExpectFailed(const ItemPtr& item, int code, const wchar_t* text) {
        EXPECT_EQ(item->stage, StageFailed);
        EXPECT_EQ(item->result, ResultFailed);
        std::lock_guard<std::mutex> lock(item->itemMutex);
        EXPECT_EQ(item->errorCode, code);
        EXPECT_EQ(item->errorText, Marked(text));
        EXPECT_TRUE(item->outputPath.empty());
    }
};

TEST_F(CPDF2ImageMissionTest, SinglePagesGoIntoASubFolderNamedAfterThePdf) {
    const ItemPtr item = Item("five.pdf", "报告 1.pdf");
    ASSERT_TRUE(RunAll({item}));
    EXPECT_EQ(Out(), Names{"报告 1"});
    EXPECT_EQ(Out("报告 1"), (Names{"1.png", "2.png", "3.png", "4.png", "5.png"}));
    EXPECT_EQ(item->stage, StageDone);
    EXPECT_EQ(item->result, ResultSucceeded);
    EXPECT_EQ(item->progress, 100.0);
    EXPECT_EQ(item->outputPath, Wide(m_out.path() / "报告 1") + L"/");
    const auto facts = pdf_image_test::ReadImageFacts(m_out.path() / "报告 1" / "1.png");
    EXPECT_EQ(facts.width, 200);
    EXPECT_NEAR(facts.dpiX, 72, 0.05);
}

TEST_F(CPDF2ImageMissionTest, ALongPictureLiesInTheFolderItselfAndIsTheRowsOutput) {
    settings.islongpic = 1;
    settings.picfmt = 0;
    const ItemPtr item = Item("five.pdf", "book.pdf");
    ASSERT_TRUE(RunAll({item}));
    EXPECT_EQ(Out(), Names{"book.jpg"});
    EXPECT_EQ(item->outputPath, Wide(m_out.path() / "book.jpg"));
    const auto facts = pdf_image_test::ReadImageFacts(m_out.path() / "book.jpg");
    EXPECT_EQ(facts.width, 200);
    EXPECT_EQ(facts.height, 1000);

    settings.longpicdirection = 1;
    settings.picfmt = 2;
    ASSERT_TRUE(RunAll({item}));
    EXPECT_EQ(pdf_image_test::ReadImageFacts(m_out.path() / "book.bmp").width, 1000);
}

// The one child process the calling thread started, or 0.
pid_t OnlyChildOfThisThread() {
    std::ifstream list("/proc/thread-self/children");
    pid_t first = 0, more = 0;
    if (!(list >> first) || (list >> more)) return 0;
    return first;
}

// Stops a run's page worker as the run's first hidden picture is about to be made (the tag of its
// name is asked on the thread that started the worker), and lets it go on only once the swapper
// has taken a name over: however busy the machine, the run cannot end before the attack.
class WorkerHeldUntilSwapped {
public:
    explicit WorkerHeldUntilSwapped(const testing_support::NameSwapper& swapper) : m_swapper(swapper) {
        s_gate = this;
        PendingOutput::SetTempTagSource(&Tag);
        m_resumer = std::thread([this] { ResumeOnceSwapped(); });
    }
    ~WorkerHeldUntilSwapped() {
        PendingOutput::SetTempTagSource(nullptr);
        s_gate = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_cond.notify_all();
        }
        m_resumer.join();
    }
    WorkerHeldUntilSwapped(const WorkerHeldUntilSwapped&) = delete;
    WorkerHeldUntilSwapped& operator=(const WorkerHeldUntilSwapped&) = delete;

    // Whether a worker was stopped.
    bool Held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_worker != 0;
    }

private:
    static std::wstring Tag() {
        static std::atomic<int> s_tags{0};
        WorkerHeldUntilSwapped* gate = s_gate;
        std::lock_guard<std::mutex> lock(gate->m_mutex);
        if (!gate->m_tried) {
            gate->m_tried = true;
            const pid_t worker = OnlyChildOfThisThread();
            if (worker > 0 && ::kill(worker, SIGSTOP) == 0) gate->m_worker = worker;
            gate->m_cond.notify_all();
        }
        return L"held" + std::to_wstring(++s_tags);
    }
    void ResumeOnceSwapped() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_worker != 0 || m_done; });
        const pid_t worker = m_worker;
        lock.unlock();
        if (worker == 0) return;
        // A guard against a hang: without a swap the run goes on, and the test says so.
        m_swapper.WaitSwapped(std::chrono::seconds(30));
        ::kill(worker, SIGCONT);
    }

    static inline WorkerHeldUntilSwapped* s_gate = nullptr;
    const testing_support::NameSwapper& m_swapper;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_tried = false;
    bool m_done = false;
    pid_t m_worker = 0;
    std::thread m_resumer;
};

// Another user who may write into the output folder swaps every hidden name for a link to the
// user's own file as soon as it appears or goes: every picture goes into the file the mission
// made, never through a name. Single pages let their files go while they wait for their names,
// so their row fails when a name was swapped; nothing of the other user's gets a final name.
TEST_F(CPDF2ImageMissionTest, ALinkPutInPlaceOfAHiddenPictureIsNeverWrittenThrough) {
    const fs::path precious = m_in.WriteFile("precious.txt", "the user's own");
    const struct {
        const char* what;
        int longPicture;
        int direction;
        int format;
        const char* folder;  // where the pictures go
        Names want;
        bool done;
    } kCases[] = {
        {"single pages", 0, 0, 1, "doc", {"1.png", "2.png", "3.png", "4.png", "5.png"}, false},
        {"a long picture", 1, 0, 0, "", {"doc.jpg"}, true},
        {"a side-by-side picture", 1, 1, 2, "", {"doc.bmp"}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        settings.islongpic = c.longPicture;
        settings.longpicdirection = c.direction;
        settings.picfmt = c.format;
        for (const auto& entry : fs::directory_iterator(m_out.path())) fs::remove_all(entry.path());
        const fs::path folder = m_out.path() / c.folder;
        fs::create_directories(folder);
        const testing_support::NameSwapper swapper(folder.string(), precious.string());
        ASSERT_TRUE(swapper.Watching());
        const ItemPtr item = Item("five.pdf", "doc.pdf");
        {
            WorkerHeldUntilSwapped gate(swapper);
            ASSERT_TRUE(RunAll({item}));
            EXPECT_TRUE(gate.Held());
        }
        EXPECT_EQ(item->result, c.done ? ResultSucceeded : ResultFailed);
        EXPECT_GT(swapper.Swaps(), 0);
        EXPECT_TRUE(testing_support::TempDir::ReadFile(precious) == "the user's own") << "the user's own file was written through a link";
        for (const std::string& name : c.want) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(fs::is_symlink(folder / name));
            if (c.done) { EXPECT_GT(pdf_image_test::ReadImageFacts(folder / name).width, 0); }
        }
    }
}

TEST_F(CPDF2ImageMissionTest, OutputGoesBesideTheSourceOrIntoTheProductSubFolder) {
    settings.outputType = 0;
    const ItemPtr beside = Item("five.pdf", "a.pdf");
    ASSERT_TRUE(RunAll({beside}));
    EXPECT_EQ(FilesIn(m_in.path() / "a").size(), 5u);
    EXPECT_TRUE(Out().empty());

    settings.outputType = 1;
    GlobalSetting::Instance().doneCreatDir = true;
    const ItemPtr sub = Item("five.pdf", "b.pdf");
    ASSERT_TRUE(RunAll({sub}));
    EXPECT_EQ(Out(), Names{"PelloraRODiver"});
    EXPECT_EQ(Out("PelloraRODiver/b").size(), 5u);
}

TEST_F(CPDF2ImageMissionTest, RowsRenderTheirOwnOrTheSharedSelectionFittedToTheirPages) {
    const ItemPtr odd = Item("five.pdf", "odd.pdf");
    PdfPageSelection own;
    own.selectAll = false;
    own.selectOddEven = true;
    own.rangeText = L"odd";
    odd->SetPageSelection(own);
    ASSERT_TRUE(RunAll({odd}));
    EXPECT_EQ(Out("odd"), (Names{"1.png", "3.png", "5.png"}));

    // The first ten pages for every file: a five-page file gives its five.
    PdfPageSelection shared;
    shared.selectAll = false;
    shared.selectFirst = true;
    shared.firstCount = 10;
    shared.rangeText = L"1-10";
    SharedPageSelection::Assign(shared);
    ApplyPageSelectionToAll() = true;
    const ItemPtr all = Item("five.pdf", "shared.pdf");
    all->SetPageSelection(own);
    ASSERT_TRUE(RunAll({all}));
    EXPECT_EQ(Out("shared").size(), 5u);
    EXPECT_EQ(all->GetPageSelection().rangeText, L"odd");  // the row's own stays
    EXPECT_EQ(SharedPageSelection::Copy().firstCount, 10);
}

// A PDF that gained a page by an incremental update after its row was listed: the row draws the
// pages of its selection among those it listed, and never the page it did not show.
TEST_F(CPDF2ImageMissionTest, APageAddedAfterTheRowWasListedIsNeitherSelectedNorDrawn) {
    const struct {
        const char* mode;
        const wchar_t* range;  // as the page-selection dialog leaves it
        Names pages;
    } kCases[] = {
        {"odd", L"odd", {"1.png"}},
        {"even", L"even", {"2.png"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        const fs::path pdf = m_in.path() / (std::string(c.mode) + ".pdf");
        ASSERT_TRUE(pdf_image_test::MakeUniformPdf(pdf, 2, 200, 200));
        const ItemPtr item = std::make_shared<CPDF2ImageItem>(Wide(pdf));
        ASSERT_EQ(item->pageCount, 2);
        ASSERT_TRUE(pdf_image_test::AppendPageByUpdate(pdf, 2, 200, 200));
        const std::unique_ptr<poppler::document> grown(poppler::document::load_from_file(pdf.string()));
        ASSERT_TRUE(grown);
        ASSERT_EQ(grown->pages(), 3);
        PdfPageSelection selection = pdf_image_test::Mode(c.mode);
        selection.rangeText = c.range;
        item->SetPageSelection(selection);
        ASSERT_TRUE(RunAll({item}));
        EXPECT_EQ(item->stage, StageDone);
        EXPECT_EQ(item->result, ResultSucceeded);
        {
            std::lock_guard<std::mutex> lock(item->itemMutex);
            EXPECT_EQ(item->errorCode, 0) << win32::EncodeUtf8(item->errorText);
        }
        EXPECT_EQ(Out(c.mode), c.pages);
    }
}

// A picture folder found in place that others may write to, or that is a link, is not used.
TEST_F(CPDF2ImageMissionTest, APictureFolderSomeoneElseControlsIsNotUsed) {
    fs::create_directory(m_out.path() / "open");
    fs::permissions(m_out.path() / "open", fs::perms::all);
    fs::create_directory(m_out.path() / "mine");
    fs::create_directory_symlink(m_out.path() / "mine", m_out.path() / "linked");
    for (const char* name : {"open", "linked"}) {
        SCOPED_TRACE(name);
        const ItemPtr item = Item("five.pdf", std::string(name) + ".pdf");
        ASSERT_TRUE(RunAll({item}));
        ExpectFailed(item, -3, L"输出路径错误");
    }
    EXPECT_TRUE(Out("open").empty());
    EXPECT_TRUE(Out("mine").empty());
}

TEST_F(CPDF2ImageMissionTest, TwoPdfsOfOneTitleShareTheSubFolderWithoutOverwriting) {
    const ItemPtr first = Item("five.pdf", "x/same.pdf");
    const ItemPtr second = Item("five.pdf", "y/same.pdf");
    ASSERT_TRUE(RunAll({first, second}));
    const Names names = Out("same");
    EXPECT_EQ(names.size(), 10u);
    EXPECT_NE(std::find(names.begin(), names.end(), "5(1).png"), names.end());
}

TEST_F(CPDF2ImageMissionTest, AwkwardNamesConvertAndDotNamesGetAFolderOfTheirOwn) {
    const char* const kNames[] = {"a 100% b.pdf", "it's \"quoted\".pdf", "中文 文件.pdf", "...pdf", ".pdf"};
    std::vector<ItemPtr> items;
    for (const char* name : kNames) items.push_back(Item("five.pdf", name));
    ASSERT_TRUE(RunAll(items));
    for (const ItemPtr& item : items) EXPECT_EQ(item->stage, StageDone) << win32::EncodeUtf8(item->fileName);
    EXPECT_EQ(Out(), (Names{"___pdf", "_pdf", "a 100% b", "it's \"quoted\"", "中文 文件"}));
    EXPECT_EQ(Out("___pdf").size(), 5u);
    for (const ItemPtr& item : items) EXPECT_TRUE(fs::exists(win32::PathToNative(item->sourcePath)));
}

TEST_F(CPDF2ImageMissionTest, FailuresLeaveNoPictureAndKeepTheSource) {
    // A folder the user had stays; the ones a failed run made go again.
    fs::create_directories(m_out.path() / "text");
    const ItemPtr locked = Item("encrypted.pdf", "locked.pdf");
    const ItemPtr zero = Item("zero-pages.pdf", "zero.pdf");
    const ItemPtr truncated = Item("truncated.pdf", "truncated.pdf");
    const ItemPtr text = Item("fake.pdf", "text.pdf");
    settings.outputdpi = 192;
    const ItemPtr huge = Item("huge.pdf", "huge.pdf");
    ASSERT_TRUE(RunAll({locked, zero, truncated, text, huge}));
    for (const ItemPtr& item : {locked, zero, truncated, text}) {
        SCOPED_TRACE(win32::EncodeUtf8(item->fileName));
        ExpectFailed(item, -1, L"解析PDF失败");
    }
    ExpectFailed(huge, -1, L"渲染PDF页面失败");
    EXPECT_EQ(Out(), Names{"text"});
    EXPECT_TRUE(Out("text").empty());
    EXPECT_EQ(pdf_fixtures::ReadBytes(m_in.path() / "text.pdf"), "This is a letter, not a PDF.\n");
}

// A picture whose data states more than its dictionary fails its row with that reason.
TEST_F(CPDF2ImageMissionTest, APictureStatingMoreThanItsDictionaryFailsItsRowWithThatReason) {
    const fs::path pdf = m_in.path() / "crafted.pdf";
    // A JBIG2 page of 60000 x 60000, then the page's end: its bitmap alone would take 450 MB.
    const std::string data("\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13"
                           "\x00\x00\xea\x60\x00\x00\xea\x60\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                           "\x00\x00\x00\x01\x31\x00\x01\x00\x00\x00\x00",
                           41);
    ASSERT_TRUE(pdf_image_test::MakePicturePagePdf(
        pdf, 40, 30, "q 40 0 0 30 0 0 cm /I Do Q",
        "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 1 "
        "/Filter /JBIG2Decode /Length 41 >>\nstream\n" + data + "\nendstream"));
    const ItemPtr item = std::make_shared<CPDF2ImageItem>(Wide(pdf));
    ASSERT_TRUE(RunAll({item}));
    ExpectFailed(item, -1, L"页面中的图片尺寸过大或已损坏");
    EXPECT_TRUE(Out().empty());
}

TEST_F(CPDF2ImageMissionTest, AFileWhereTheFolderShouldBeFailsTheOutputPath) {
    std::ofstream(m_out.path() / "blocked") << "mine";
    const ItemPtr item = Item("five.pdf", "blocked.pdf");
    ASSERT_TRUE(RunAll({item}));
    ExpectFailed(item, -3, L"输出路径错误");
    EXPECT_EQ(pdf_fixtures::ReadBytes(m_out.path() / "blocked"), "mine");
}

TEST_F(CPDF2ImageMissionTest, ACancelledRunLeavesAnIdleRowAndNoPicture) {
    for (int longPicture : {0, 1}) {
        SCOPED_TRACE(longPicture);
        settings.islongpic = longPicture;
        const ItemPtr item = Item("slow.pdf", "slow.pdf");
        manager.AddMission(item);
        ASSERT_TRUE(mission_test::WaitFor([&] { return item->progress > 0.0; }));
        manager.CancelMission(item.get());
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        EXPECT_EQ(item->stage, StageIdle);
        EXPECT_EQ(item->missionState, MissionNone);
        EXPECT_EQ(item->result, ResultCancelled);
        EXPECT_EQ(item->progress, 0.0);
        std::lock_guard<std::mutex> lock(item->itemMutex);
        EXPECT_EQ(item->errorCode, 0);
        EXPECT_TRUE(item->errorText.empty());
        EXPECT_TRUE(item->outputPath.empty());
    }
    EXPECT_EQ(Out(), Names{});
}

// Ends this process's page workers when it is not let go within `seconds`: a worker a cancel
// left running would hold its run, and the suite, for ever; the test fails instead.
class WorkerReaper {
public:
    explicit WorkerReaper(double seconds)
        : m_thread([this, seconds] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
              while (!m_done && std::chrono::steady_clock::now() < until) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              if (m_done) return;
              m_reaped = true;
              for (const pid_t pid : pdf_image_test::PageWorkers()) ::kill(pid, SIGKILL);
          }) {}
    ~WorkerReaper() {
        m_done = true;
        m_thread.join();
    }
    WorkerReaper(const WorkerReaper&) = delete;
    WorkerReaper& operator=(const WorkerReaper&) = delete;
    bool Reaped() const { return m_reaped; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_reaped{false};
    std::thread m_thread;
};

// A cancel reaches the page worker and ends the run inside the page's one long drawing step: in
// a small part of the time the page takes to draw to its end, measured first in the same run.
TEST_F(CPDF2ImageMissionTest, ACancelEndsTheRunInsideThePagesDrawing) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    const std::string pdf = testing_support::LongDrawingPdf();
    ASSERT_FALSE(pdf.empty());
    const fs::path source = m_in.WriteFile("long.pdf", pdf);

    const ItemPtr whole = std::make_shared<CPDF2ImageItem>(Wide(source));
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(RunAll({whole}));
    const double drawing = since(started);
    ASSERT_EQ(whole->result, ResultSucceeded);

    const ItemPtr item = std::make_shared<CPDF2ImageItem>(Wide(source));
    manager.AddMission(item);
    ASSERT_TRUE(mission_test::WaitFor([] { return !pdf_image_test::PageWorkers().empty(); })) << "no page worker started";
    std::this_thread::sleep_for(std::chrono::duration<double>(drawing / 4));
    const Clock::time_point asked = Clock::now();
    manager.CancelMission(item.get());
    {
        const WorkerReaper reaper(drawing);
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        EXPECT_FALSE(reaper.Reaped()) << "the run did not end after its cancel: its worker was left running";
    }
    const double stop = since(asked);
    EXPECT_LT(stop, drawing / 4) << "the cancel took " << stop << " s; the page draws in " << drawing << " s";
    EXPECT_EQ(item->result, ResultCancelled);
    EXPECT_TRUE(pdf_image_test::PageWorkers().empty());
}

TEST_F(CPDF2ImageMissionTest, AFullDiskIsNamedAndLeavesNoFolder) {
    // A grainy scan: each picture is larger than the limit lets a file grow.
    const fs::path scan = m_in.path() / "scan.pdf";
    ASSERT_TRUE(pdf_fixtures::MakeGreyScanPdf(scan, 850, 1100));
    for (int longPicture : {0, 1}) {
        SCOPED_TRACE(longPicture);
        settings.islongpic = longPicture;
        const ItemPtr item = std::make_shared<CPDF2ImageItem>(Wide(scan));
        {
            const gs_test::ScopedFileSizeLimit limit(20000);
            ASSERT_TRUE(RunAll({item}));
        }
        ExpectFailed(item, -3, L"硬件(磁盘)存储空间不足");
        EXPECT_EQ(Out(), Names{});
    }
}

TEST(CPDF2ImageMissionNamesTest, PictureNamesAndExtensions) {
    const struct {
        const char* file;
        const wchar_t* name;
    } kCases[] = {{"/in/报告.pdf", L"报告"}, {"/in/...pdf", L"___pdf"}, {"/in/.pdf", L"_pdf"},
                  {"/in/a.b.pdf", L"a.b"}, {"/in/..pdf", L"__pdf"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const ConvertItem item(win32::PathFromNative(c.file));
        EXPECT_EQ(CPDF2ImageMission::PictureBaseName(item), c.name);
    }
    EXPECT_EQ(CPDF2ImageMission::ExtensionFor(0), L"jpg");
    EXPECT_EQ(CPDF2ImageMission::ExtensionFor(1), L"png");
    EXPECT_EQ(CPDF2ImageMission::ExtensionFor(2), L"bmp");
}

}  // namespace
