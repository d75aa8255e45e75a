#include "CPdfPageWorker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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
        {"a name twice", "N\\001\\000\\000\\0001S\\000\\000\\000\\000N\\001\\000\\000\\0001", 1},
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


// An environment variable set for what this test starts, and restored after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A third of the machine's memory in KiB, as `ulimit -v` takes it.
unsigned long long ThirdOfTheMemoryKiB() {
    return static_cast<unsigned long long>(::sysconf(_SC_PHYS_PAGES)) *
           static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) / 3 / 1024;
}

// A stale LD_PRELOAD makes the loader print a line on the worker's standard error before its
// main runs; every page is still drawn, as pdftoppm draws them there.
TEST_F(CPdfPageWorkerTest, AStalePreloadLeavesEveryPageDrawn) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("three.pdf"), 3, 100, 100));
    const ScopedEnv preload("LD_PRELOAD", "/nonexistent/lib.so");
    PdfRenderRequest request = Request(Pdf("three.pdf"), L"png");
    request.pageCount = 3;
    EXPECT_EQ(worker.Render(request).size(), 3u);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
}

// Under an inherited address-space limit below the worker's own cap (half the memory), the cap
// stays within it and every page is drawn.
TEST_F(CPdfPageWorkerTest, AnInheritedAddressSpaceLimitBelowTheCapLeavesEveryPageDrawn) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("three.pdf"), 3, 100, 100));
    const fs::path wrapper = m_dir.path() / "limited";
    std::ofstream(wrapper) << "#!/bin/sh\nulimit -v " << ThirdOfTheMemoryKiB() << " || exit 99\nexec '"
                           << PELLORA_PDFWORKER_PATH << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    CPdfPageWorker::SetWorkerPath(Wide(wrapper));
    PdfRenderRequest request = Request(Pdf("three.pdf"), L"jpg");
    request.pageCount = 3;
    EXPECT_EQ(worker.Render(request).size(), 3u);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
}

// A worker program that is missing, not executable, or refused by its loader (which ends it at
// 127, as for a missing library) says the install is broken, not the PDF.
TEST_F(CPdfPageWorkerTest, AWorkerThatCannotStartSaysTheInstallIsBroken) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    const fs::path plain = m_dir.path() / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path refused = m_dir.path() / "refused";
    std::ofstream(refused) << "#!/bin/sh\nexit 127\n";
    fs::permissions(refused, fs::perms::owner_all);
    for (const fs::path& program : {fs::path("/nonexistent/pdfworker"), plain, refused}) {
        SCOPED_TRACE(program.string());
        errors.clear();
        CPdfPageWorker::SetWorkerPath(Wide(program));
        EXPECT_TRUE(worker.Render(Request(Pdf("one.pdf"), L"png")).empty());
        EXPECT_EQ(errors, (std::vector<Error>{{CPdfPageWorker::kNotStartedCode, L"无法启动渲染引擎"}}));
        EXPECT_TRUE(NamesIn(out).empty());
    }
}

// This process's children that have not ended.
std::vector<pid_t> LiveChildren() {
    std::vector<pid_t> children;
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const auto stat = testing_support::ReadProcessStat(pid);
        if (stat && stat->parent == ::getpid() && stat->state != 'Z') children.push_back(pid);
    }
    return children;
}

// The records of a worker that asks for (and seals) the pictures of pages `first`..`last`.
std::string AskedAndSealed(int first, int last) {
    std::string records;
    for (int page = first; page <= last; ++page) {
        workerio::AppendRecord(records, pdfworker::kBeginRecord, std::to_string(page));
        workerio::AppendRecord(records, pdfworker::kSealRecord, "");
    }
    return records;
}

// A worker that asks for names and never reads the answers fills their pipe: the stop is seen
// all the same, the run ends within a second, and it leaves no file and no process.
TEST_F(CPdfPageWorkerTest, AWorkerThatNeverReadsItsAnswersHoldsNoStop) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    const std::vector<pid_t> before = LiveChildren();
    std::ofstream(m_dir.path() / "records", std::ios::binary) << AskedAndSealed(1, 6000);
    const fs::path script = m_dir.path() / "stand-in";
    std::ofstream(script) << "#!/bin/sh\ncat '" << (m_dir.path() / "records").string() << "'\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
    CPdfPageWorker::SetWorkerPath(Wide(script));
    PdfRenderRequest request = Request(Pdf("one.pdf"), L"png");
    request.pageCount = 6000;  // what the stand-in draws is not looked at

    std::atomic<bool> ended{false};
    std::vector<std::wstring> files;
    std::thread run([&] {
        files = worker.Render(request);
        ended = true;
    });
    // The answers fill their pipe long before the 6000th: the hidden files stop growing.
    size_t made = 0;
    for (int step = 0; step < 100; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t now = NamesIn(out).size();
        if (now > 0 && now == made) break;
        made = now;
    }
    ASSERT_GT(made, 0u);
    ASSERT_LT(made, 6000u);
    ASSERT_FALSE(ended);
    const auto stopped = std::chrono::steady_clock::now();
    worker.cancel = true;
    while (!ended && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_TRUE(ended) << "the stop was not seen";
    // A driver stuck in its write is let go by ending the stand-in, so the test itself ends.
    if (!ended) {
        for (const pid_t child : LiveChildren()) {
            if (std::find(before.begin(), before.end(), child) == before.end()) ::kill(child, SIGKILL);
        }
    }
    run.join();
    EXPECT_LT(after, 1.0);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_EQ(LiveChildren(), before);
}

// A worker that a crafted picture took over may name pages that were not selected, a name twice,
// a second picture before sealing the first, a picture it never seals, or go on after its
// result: the run fails and nothing is named, whatever the worker's result says. Only the names
// of the selected pages are made, each once: the window holds no more than the run's pictures.
TEST_F(CPdfPageWorkerTest, AWorkerIsTakenAtItsWordOnlyForTheSelectedPagesSealedBeforeItsResult) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("one.pdf"), 1, 100, 100));
    const auto name = [](const std::string& text) {
        std::string records;
        workerio::AppendRecord(records, pdfworker::kBeginRecord, text);
        return records;
    };
    const auto record = [](char type, const std::string& payload) {
        std::string records;
        workerio::AppendRecord(records, type, payload);
        return records;
    };
    const auto ahead = [&record](const std::string& text) { return record(pdfworker::kAheadRecord, text); };
    const auto seals = [&record](int count) {
        std::string records;
        for (int i = 0; i < count; ++i) records += record(pdfworker::kSealRecord, "");
        return records;
    };
    const std::string seal = record(pdfworker::kSealRecord, "");
    const std::string done = record(pdfworker::kResultRecord, workerio::Int32Payload(0));
    const struct {
        const char* name;
        std::string records;
        int pageCount;
        const wchar_t* range;
        int made;  // hidden files the driver made for it
        bool longPicture = false;
        int pagesPerLongPicture = 0;
    } kCases[] = {
        {"page 0", name("0") + seal + done, 1, L"1-", 0},
        {"a page with a leading zero", name("0001") + seal + done, 1, L"1-", 0},
        {"a page past any count", name("9999999999") + seal + done, 1, L"1-", 0},
        {"a page past the count", name("1") + seal + name("2") + seal + done, 1, L"1-", 1},
        {"a page not selected", name("1") + seal + name("2") + seal + done, 3, L"1,3", 1},
        {"a name twice", name("1") + seal + name("1") + seal + done, 2, L"1-", 1},
        {"a long picture twice", name("joined1") + seal + name("joined1") + seal + done, 2, L"1-", 1, true, 1},
        {"a second name before the seal", name("1") + name("2") + seal + seal + done, 2, L"1-", 1},
        {"a seal of nothing", name("1") + seal + seal + done, 1, L"1-", 1},
        {"a name never sealed", name("1") + done, 1, L"1-", 1},
        {"a name after the result", name("1") + seal + done + name("2") + seal, 2, L"1-", 1},
        {"progress after the result", name("1") + seal + done + record(pdfworker::kProgressRecord, "100"), 1, L"1-", 1},
        {"a second result", name("1") + seal + done + done, 1, L"1-", 1},
        {"a long picture's number when it is one", name("joined1") + seal + done, 2, L"1-", 0, true},
        {"a long picture past their count", name("joined1") + seal + name("joined3") + seal + done, 2, L"1-", 1,
         true, 1},
        {"more long pictures than their count",
         name("joined") + seal + name("joined1") + seal + name("joined2") + seal + done, 2, L"1-", 2, true, 1},
        {"a page's number for a long picture", name("1") + seal + done, 1, L"1-", 0, true},
        // Asked with those after it, page 1 of the odd pages of 20 makes pages 1 to 15.
        {"a name while pictures made ahead are not sealed", ahead("1") + seal + ahead("17") + seals(9) + done, 20,
         L"odd", 8},
        {"a page made ahead asked for again", ahead("1") + seals(8) + name("3") + seal + done, 20, L"odd", 8},
        {"pictures made ahead never sealed", ahead("1") + seal + done, 20, L"odd", 8},
        {"more seals than pictures made ahead", ahead("1") + seals(9) + done, 20, L"odd", 8},
    };
    PendingOutput::SetTempTagSource(&CountedTag);
    // The stand-in writes the records as a worker would: it takes its job first, and after each
    // name waits for the answer (none comes to a name refused: the run ends there).
    const fs::path script = m_dir.path() / "stand-in";
    const fs::path records = m_dir.path() / "records";
    std::ofstream(script) << "#!/usr/bin/python3\n"
                             "import sys\n"
                             "def take():\n"
                             "    header = sys.stdin.buffer.read(5)\n"
                             "    if len(header) < 5:\n"
                             "        sys.exit(3)\n"
                             "    sys.stdin.buffer.read(int.from_bytes(header[1:5], 'little'))\n"
                             "take()\n"
                             "data = open('" << records.string() << "', 'rb').read()\n"
                             "while data:\n"
                             "    size = 5 + int.from_bytes(data[1:5], 'little')\n"
                             "    sys.stdout.buffer.write(data[:size])\n"
                             "    sys.stdout.flush()\n"
                             "    if data[0:1] in (b'N', b'B'):\n"
                             "        take()\n"
                             "    data = data[size:]\n";
    fs::permissions(script, fs::perms::owner_all);
    CPdfPageWorker::SetWorkerPath(Wide(script));
    // What the worker may do: ask for the selected pages one at a time, sealing each, then end.
    {
        std::ofstream(records, std::ios::binary) << name("1") + seal + name("3") + seal + done;
        PdfRenderRequest request = Request(Pdf("one.pdf"), L"png");
        request.pageCount = 3;
        request.rangeText = L"odd";
        EXPECT_EQ(worker.Render(request).size(), 2u);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"1.png", "3.png"}));
        fs::remove_all(out);
        fs::create_directories(out);
        // A row may state any count: what the window holds for it goes by the pictures made.
        std::ofstream(records, std::ios::binary) << name("2147483647") + seal + done;
        request.pageCount = INT_MAX;
        request.rangeText = L"1-";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(worker.Render(request).size(), 1u);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"2147483647.png"}));
        fs::remove_all(out);
        fs::create_directories(out);
        // Asked with those after it, a page comes with the next selected pages made ahead, eight
        // pictures at most at once, each sealed in turn; the worker asks again once all are.
        std::ofstream(records, std::ios::binary) << ahead("1") + seals(8) + ahead("17") + seals(2) + done;
        request.pageCount = 20;
        request.rangeText = L"odd";
        g_made = 0;
        EXPECT_EQ(worker.Render(request).size(), 10u);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(g_made, 10);
        EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"1.png", "11.png", "13.png", "15.png", "17.png", "19.png",
                                                          "3.png", "5.png", "7.png", "9.png"}));
        fs::remove_all(out);
        fs::create_directories(out);
        // A long picture is made alone.
        std::ofstream(records, std::ios::binary) << ahead("joined") + seal + done;
        request.longPicture = true;
        request.longPictureName = L"joined";
        g_made = 0;
        EXPECT_EQ(worker.Render(request).size(), 1u);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(g_made, 1);
        fs::remove_all(out);
        fs::create_directories(out);
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        g_made = 0;
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(records, std::ios::binary) << c.records;
        PdfRenderRequest request = Request(Pdf("one.pdf"), L"png");
        request.pageCount = c.pageCount;
        request.rangeText = c.range;
        request.longPicture = c.longPicture;
        request.longPictureName = L"joined";
        request.pagesPerLongPicture = c.pagesPerLongPicture;
        EXPECT_TRUE(worker.Render(request).empty());
        EXPECT_EQ(errors, (std::vector<Error>{{-1, L"渲染PDF页面失败"}}));
        EXPECT_TRUE(NamesIn(out).empty());
        EXPECT_EQ(g_made, c.made);
    }
    PendingOutput::SetTempTagSource(nullptr);
}

// The worker is asked only for the selected pages of the row's count, and draws them, also
// where they take more than one round of pictures made ahead.
TEST_F(CPdfPageWorkerTest, TheWorkerDrawsTheSelectedPagesOfTheRowsCount) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("5.pdf"), 5, 100, 100));
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(Pdf("20.pdf"), 20, 100, 100));
    const auto pages = [](std::vector<int> numbers) {
        std::vector<std::string> names;
        for (const int n : numbers) names.push_back(std::to_string(n) + ".png");
        std::sort(names.begin(), names.end());
        return names;
    };
    const struct {
        int count;
        const wchar_t* range;
        std::vector<std::string> names;
    } kCases[] = {
        {5, L"odd", pages({1, 3, 5})},
        {5, L"-2-", pages({4, 5})},
        {5, L"2-3,5", pages({2, 3, 5})},
        {5, L"1-", pages({1, 2, 3, 4, 5})},
        {20, L"odd", pages({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})},
        {20, L"1-", pages({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})},
        {20, L"2-3,9-19", pages({2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.range) + " of " + std::to_string(c.count));
        errors.clear();
        fs::remove_all(out);
        fs::create_directories(out);
        PdfRenderRequest request = Request(Pdf(std::to_string(c.count) + ".pdf"), L"png");
        request.pageCount = c.count;
        request.rangeText = c.range;
        EXPECT_EQ(worker.Render(request).size(), c.names.size());
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(NamesIn(out), c.names);
    }
}

}  // namespace
