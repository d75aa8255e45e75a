/*
 * Cancels a converter from the test's thread while a second thread is inside it, once during the
 * script run and once during image preparation. Each test waits for a sign that the work is under
 * way (a pid file, a progress value), cancels, and joins the worker. Results are checked after the
 * join, because the worker writes them without a lock.
 */
#include "CImages2PdfConverter.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ConverterTestSupport.h"
#include "ImagePdfFixtures.h"
#include "TempDir.h"
#include "TextConvert.h"

using image2pdf_testing::ConverterFixture;
using image2pdf_testing::Error;
using image2pdf_testing::RunRecord;

namespace {

namespace fs = std::filesystem;

using CImages2PdfConverterThreadTest = ConverterFixture;

// The mission's cancel comes from the UI thread while the worker sits in the read loop.
TEST_F(CImages2PdfConverterThreadTest, ACancelFromAnotherThreadStopsTheRunningScript) {
    testing_support::TempDir scripts;
    // The script records its pid beside itself, then sleeps far longer than the test should take,
    // so an early return from RunScript comes from the cancel.
    scripts.WriteFile("img2pdf.py",
                      "import os, sys, time\n"
                      "open(os.path.join(os.path.dirname(sys.argv[0]), 'pid'), 'w').write(str(os.getpid()))\n"
                      "time.sleep(120)\n");
    CImages2PdfConverter converter(PythonRuntimePaths{L"/usr/bin/python3", scripts.Wide()});
    RunRecord record;
    image2pdf_testing::Record(converter, record);
    const auto prepared = PrepareBlank(2);
    const fs::path output = Work() / "out.pdf";
    m_work.WriteFile("out.pdf", "");

    std::thread worker([&] { record.produced = converter.RunScript(prepared, FromUtf8(output.string())); });
    // Opening the file creates it before the pid is written, so existence alone could give
    // std::stoi an empty string.
    while (!fs::exists(scripts.path() / "pid") || testing_support::TempDir::ReadFile(scripts.path() / "pid").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    converter.cancelled = true;
    worker.join();

    EXPECT_FALSE(record.produced);
    EXPECT_EQ(record.errors, (std::vector<Error>{{-1, L"用户退出"}}));
    const int pid = std::stoi(testing_support::TempDir::ReadFile(scripts.path() / "pid"));
    errno = 0;
    // Signal 0 only probes. A zombie would still be found, so ESRCH means the script was both
    // ended and reaped.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(EntriesIn(TempFolder()), 0u);
    EXPECT_EQ(ScratchRuns(), 0u);
    EXPECT_EQ(EntriesIn(PreparedDir()), 0u);
}

// Cancel reaches the image operation of the worker's preparation pass from the UI thread.
TEST_F(CImages2PdfConverterThreadTest, ACancelFromAnotherThreadStopsThePreparation) {
    Images2PdfRequest request;
    for (int i = 0; i < 4; ++i) {
        const fs::path image = image2pdf_testing::MakeImage(Work() / ("g" + std::to_string(i) + ".png"),
                                                            {"-size", "3000x2000", "gradient:red-blue"});
        request.images.push_back(FromUtf8(image.string()));
    }
    CImages2PdfConverter converter{PythonRuntimePaths{}};
    std::atomic<bool> copied{false};
    converter.onProgress = [&](double percent, int, const std::wstring&) {
        if (percent == 30) copied = true;
    };
    // The placeholder entry makes an empty result proof that PrepareImages returned an empty list.
    std::vector<std::wstring> copies = {L"not run"};
    std::thread worker([&] { copies = converter.PrepareImages(request, 100, false); });
    while (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    converter.Cancel();
    worker.join();
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(ScratchRuns(), 0u);
}

}  // namespace
