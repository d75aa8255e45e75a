/*
 * Runs compressions on two threads at once, and page counts on the test thread while a compression
 * runs, to show that the calls don't disturb each other. Each thread fills its own Job through the
 * callbacks set in RunJob, and the test reads that Job only after join, so the Job needs no lock.
 */
#include "CPDFCompress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GsTestSupport.h"
#include "PdfFixtures.h"
#include "PdfPageCount.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Job {
    Job(fs::path in, fs::path out, int expectedPages) : input(std::move(in)), output(std::move(out)), pages(expectedPages) {}
    fs::path input;
    fs::path output;
    int pages;
    std::vector<int> finishCodes;
    std::vector<int> errorCodes;
    int lastPage = 0;
};

void RunJob(Job& job) {
    CPDFCompress compress;
    compress.onProgress = [&job](double, int page, int) { job.lastPage = page; };
    compress.onError = [&job](int code, std::wstring, std::wstring) { job.errorCodes.push_back(code); };
    compress.onFinish = [&job](int code, std::wstring, std::wstring) { job.finishCodes.push_back(code); };
    compress.Compress(gs_test::Wide(job.input), gs_test::Wide(job.output), 1, 40, true);
}

TEST(CPDFCompressThreadTest, TwoCompressionsAtOnceBothSucceed) {
    gs_test::UseBuiltWorker();
    TempDir dir;
    ASSERT_TRUE(pdf_fixtures::MakePhotoPdf(dir.path() / "photo.pdf", 3, 600));
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(dir.path() / "text.pdf", 20));
    Job jobs[2] = {Job(dir.path() / "photo.pdf", dir.path() / "photo-out.pdf", 3),
                   Job(dir.path() / "text.pdf", dir.path() / "text-out.pdf", 20)};

    // std::thread copies its arguments, so std::ref is what lets RunJob write into the Job that is
    // checked below.
    std::thread first(RunJob, std::ref(jobs[0]));
    std::thread second(RunJob, std::ref(jobs[1]));
    first.join();
    second.join();

    for (const Job& job : jobs) {
        SCOPED_TRACE(job.input.string());
        // Comparing the whole vector also fails on a missing or a second finish call, not just on
        // a wrong code.
        EXPECT_EQ(job.finishCodes, std::vector<int>{0});
        EXPECT_TRUE(job.errorCodes.empty());
        // The last progress report has to name the last page: 3 for the photo file, 20 for the
        // text file.
        EXPECT_EQ(job.lastPage, job.pages);
        EXPECT_EQ(gs_test::PopplerPageCount(job.output), job.pages);
    }
}

TEST(CPDFCompressThreadTest, PageCountWhileACompressionRuns) {
    gs_test::UseBuiltWorker();
    TempDir dir;
    ASSERT_TRUE(pdf_fixtures::MakePhotoPdf(dir.path() / "photo.pdf", 4, 600));
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(dir.path() / "text.pdf", 7));
    Job job(dir.path() / "photo.pdf", dir.path() / "out.pdf", 4);
    std::thread compression(RunJob, std::ref(job));
    // The counts are only stored here and checked after join. The 7 pages differ from the 4 being
    // compressed, so a mix-up of the two documents would show.
    int counts[3] = {};
    for (int& count : counts) count = GetPdfPageCount(gs_test::Wide(dir.path() / "text.pdf"));
    compression.join();
    for (int count : counts) EXPECT_EQ(count, 7);
    EXPECT_EQ(job.finishCodes, std::vector<int>{0});
}

}  // namespace
