#include "CPdfPageWorker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AllPagesRequest.h"
#include "GsTestSupport.h"
#include "LongDrawingPdf.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "PdfWorkerProtocol.h"
#include "PendingOutput.h"
#include "ProcessTable.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using gs_test::Wide;
using testing_support::TempDir;

struct Error {
    int code;
    std::wstring message;
    bool operator==(const Error& o) const { return code == o.code && message == o.message; }
    friend void PrintTo(const Error& e, std::ostream* os) { *os << e.code << " " << win32::EncodeUtf8(e.message); }
};

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using pdf_image_test::PageWorkers;

bool MakeLongDrawingPdf(const fs::path& file) {
    const std::string pdf = testing_support::LongDrawingPdf();
    std::ofstream(file, std::ios::binary) << pdf;
    return !pdf.empty() && fs::file_size(file) == pdf.size();
}

class CPdfPageWorkerTest : public ::testing::Test {
protected:
    CPdfPageWorkerTest() {
        out = m_dir.path() / "out";
        fs::create_directories(out);
        worker.onError = [this](int code, std::wstring message, std::wstring) { errors.push_back({code, message}); };
    }
    ~CPdfPageWorkerTest() override {
        CPdfPageWorker::SetMemoryCap(0);
        CPdfPageWorker::SetWorkerPath(win32::DecodeUtf8(PELLORA_PDFWORKER_PATH));
    }

    fs::path Pdf(const std::string& name) const { return m_dir.path() / name; }

    PdfRenderRequest Request(const fs::path& pdf, const std::wstring& extension, int dpi = 72) const {
        return pdf_image_test::AllPagesRequest(pdf, out, extension, dpi);
    }

    // Renders `request` on a thread of its own; `stop` is called once the worker is seen, with its
    // process id, and the render is awaited after it returns, `bound` seconds at most.
    std::vector<std::wstring> RenderStoppedBy(const PdfRenderRequest& request, const std::function<void(pid_t)>& stop,
                                              double bound = 60) {
        std::vector<std::wstring> files;
        std::atomic<bool> ended{false};
        std::thread run([&] {
            files = worker.Render(request);
            ended = true;
        });
        pid_t seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && seen == 0 && std::chrono::steady_clock::now() < deadline) {
            const std::vector<pid_t> workers = PageWorkers();
            if (!workers.empty()) seen = workers.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_NE(seen, 0) << "no worker was seen";
        if (seen != 0) stop(seen);
        // A worker the stop left running would hold the render, and the suite, until it ends on
        // its own: the test fails instead, and ends it.
        const auto stopped = std::chrono::steady_clock::now();
        while (!ended && std::chrono::steady_clock::now() - stopped < std::chrono::duration<double>(bound)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(ended) << "the render did not end after its stop";
        for (const pid_t left : ended ? std::vector<pid_t>{} : PageWorkers()) ::kill(left, SIGKILL);
        run.join();
        return files;
    }

    TempDir m_dir;
    fs::path out;
    CPdfPageWorker worker;
    std::vector<Error> errors;
};

// The worker writes what the renderer in this process writes, byte for byte, under the same
// names, in every format and for long pictures either way; its progress reaches the end.
TEST_F(CPdfPageWorkerTest, DrawsWhatTheRendererDrawsUnderTheSameNames) {
    ASSERT_TRUE(pdf_image_test::MakeSizedPdf(Pdf("three.pdf"), {{200, 100}, {150, 300.5}, {72, 72}}));
    const struct {
        const wchar_t* extension;
        bool longPicture;
        bool horizontally;
        int dpi;
    } kCases[] = {{L"jpg", false, false, 72}, {L"png", false, false, 96}, {L"bmp", false, false, 50},
                  {L"png", true, false, 72},  {L"jpg", true, true, 72}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.extension) + (c.longPicture ? (c.horizontally ? " across" : " down") : ""));
        const fs::path mine = m_dir.path() / "in-process";
        fs::remove_all(mine);
        fs::remove_all(out);
        fs::create_directories(mine);
        fs::create_directories(out);
        PdfRenderRequest request = Request(Pdf("three.pdf"), c.extension, c.dpi);
        request.longPicture = c.longPicture;
        request.joinHorizontally = c.horizontally;
        request.longPictureName = L"joined";
        std::vector<double> progress;
        worker.onProgress = [&](double percent) { progress.push_back(percent); };
        const std::vector<std::wstring> drawn = worker.Render(request);
        CPdfPageRenderer renderer;
        request.outputFolder = Wide(mine) + L"/";
        const std::vector<std::wstring> expected = renderer.Render(request);
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(drawn.size(), expected.size());
        ASSERT_EQ(NamesIn(out), NamesIn(mine));
        for (const std::string& name : NamesIn(out)) EXPECT_EQ(Bytes(out / name), Bytes(mine / name)) << name;
        ASSERT_FALSE(progress.empty());
        EXPECT_DOUBLE_EQ(progress.back(), 100.0);
    }
}

// A page whose one picture takes a decoder many seconds: a stop ends the worker where it is, the
// run ends as stopped with nothing left, and no worker stays.
TEST_F(CPdfPageWorkerTest, AStopEndsTheWorkerInsideAPagesLongestStep) {
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(MakeLongDrawingPdf(Pdf("long.pdf")));
    // The page drawn to its end first: what the stop is measured against, on this machine now.
    const Clock::time_point started = Clock::now();
    ASSERT_EQ(worker.Render(Request(Pdf("long.pdf"), L"png")).size(), 1u);
    const double drawing = std::chrono::duration<double>(Clock::now() - started).count();
    fs::remove_all(out);
    fs::create_directories(out);

    Clock::time_point stopped;
    const std::vector<std::wstring> files = RenderStoppedBy(Request(Pdf("long.pdf"), L"png"), [&](pid_t) {
        // Well inside the picture's drawing.
        std::this_thread::sleep_for(std::chrono::duration<double>(drawing / 4));
        stopped = Clock::now();
        worker.cancel = true;
    }, drawing);
    const double after = std::chrono::duration<double>(Clock::now() - stopped).count();
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_TRUE(PageWorkers().empty());
    EXPECT_LT(after, drawing / 4) << "the stop took " << after << " s; the page draws in " << drawing << " s";
}

// A worker that ends from outside (a crash, a kill) fails the run as a page that could not be
// drawn; one that meets its memory cap fails it as out of memory. Neither leaves a file.
TEST_F(CPdfPageWorkerTest, AWorkerThatDiesOrMeetsItsCapFailsTheRunWithTheReason) {
    ASSERT_TRUE(MakeLongDrawingPdf(Pdf("long.pdf")));
    EXPECT_TRUE(RenderStoppedBy(Request(Pdf("long.pdf"), L"png"), [](pid_t pid) { ::kill(pid, SIGKILL); }).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"渲染PDF页面失败"}}));
    EXPECT_TRUE(NamesIn(out).empty());

    // A 3000 pt square page at 400 % is a bitmap of about 830 MB.
    errors.clear();
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("large.pdf"), 1, 3000, 3000));
    CPdfPageWorker::SetMemoryCap(uint64_t{300} << 20);
    EXPECT_TRUE(worker.Render(Request(Pdf("large.pdf"), L"png", 400)).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"内存不足"}}));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_TRUE(PageWorkers().empty());
}

// A cancel set before the run starts no worker.
TEST_F(CPdfPageWorkerTest, ACancelBeforeTheRunStartsNoWorker) {
    CPdfPageWorker::SetWorkerPath(L"/nonexistent/pdfworker");
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    worker.cancel = true;
    EXPECT_TRUE(worker.Render(Request(Pdf("one.pdf"), L"png")).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
}

// Hidden files made so far: each asks the tag of its name.
std::atomic<int> g_made{0};
std::wstring CountedTag() { return L"made" + std::to_wstring(++g_made); }

// A worker that a crafted picture took over can ask for anything: a picture named outside its
// folder, one name twice, or bytes that are no record get nothing made and fail the run; words
// of its own are not shown.
TEST_F(CPdfPageWorkerTest, AWorkerAskingForAnythingButItsPicturesGetsNothingMade) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    const struct {
        const char* name;
        const char* records;  // printf's format of what the stand-in worker writes
        int made;             // hidden files the driver made for it
        bool waits = true;    // it waits after them instead of ending
    } kCases[] = {
        {"a path", "N\\011\\000\\000\\000../escape", 0},
        {"a name twice", "N\\001\\000\\000\\0001N\\001\\000\\000\\0001", 1},
        {"another name", "N\\006\\000\\000\\000escape", 0},
        {"no record", "X\\000\\000\\000\\000", 0},
        {"words of its own", "F\\011\\000\\000\\000\\377\\377\\377\\377owned", 0, false},
    };
    PendingOutput::SetTempTagSource(&CountedTag);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        g_made = 0;
        const fs::path script = m_dir.path() / "stand-in";
        std::ofstream(script) << "#!/bin/sh\nprintf '" << c.records << "'\n" << (c.waits ? "exec sleep 10\n" : "");
        fs::permissions(script, fs::perms::owner_all);
        CPdfPageWorker::SetWorkerPath(Wide(script));
        EXPECT_TRUE(worker.Render(Request(Pdf("one.pdf"), L"png")).empty());
        EXPECT_EQ(errors, (std::vector<Error>{{-1, L"渲染PDF页面失败"}}));
        EXPECT_TRUE(NamesIn(out).empty());
        EXPECT_EQ(NamesIn(m_dir.path()), (std::vector<std::string>{"one.pdf", "out", "stand-in"}));
        EXPECT_EQ(g_made, c.made);
    }
    PendingOutput::SetTempTagSource(nullptr);
}

// Its progress is taken only as a percent: text that is no number, or one out of range, never
// reaches the row.
TEST_F(CPdfPageWorkerTest, AWorkersProgressIsTakenOnlyAsAPercent) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    std::vector<double> seen;
    worker.onProgress = [&seen](double percent) { seen.push_back(percent); };
    std::string records;
    for (const char* percent : {"nan", "inf", "-5", "1e300", "40"}) {
        workerio::AppendRecord(records, pdfworker::kProgressRecord, percent);
    }
    std::ofstream(m_dir.path() / "records", std::ios::binary) << records;
    const fs::path script = m_dir.path() / "stand-in";
    std::ofstream(script) << "#!/bin/sh\ncat '" << (m_dir.path() / "records").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    CPdfPageWorker::SetWorkerPath(Wide(script));
    EXPECT_TRUE(worker.Render(Request(Pdf("one.pdf"), L"png")).empty());
    EXPECT_EQ(seen, (std::vector<double>{100, 100, 40}));
}

}  // namespace
