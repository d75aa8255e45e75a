#include "CPageBatchRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "CStatisticsQueue.h"
#include "FakeStatistics.h"
#include "ProgramAllocator.h"
#include "UsageStatistics.h"

namespace {

// What this process holds in memory, in KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void* volatile g_buffer = nullptr;  // the buffers escape, so the compiler keeps their allocations

// A worker takes and frees a run's pictures, as a page's run does: one large picture first (glibc
// then serves blocks below its size from the heap and keeps up to twice that free), then rows of
// a few MiB. Ends the process with 0 when the run's end gave what the worker freed back to the
// system.
[[noreturn]] void RunAWorkerAndEndTheRun() {
    UseProgramAllocator();
    constexpr size_t kMiB = 1024 * 1024;
    CPageBatchRun run({L"image_compression", L"jpg", L"jpg"});
    run.TrimHeap();
    const long before = ResidentKiB();
    std::thread worker([] {
        void* picture = std::malloc(24 * kMiB);
        std::memset(picture, 1, 24 * kMiB);
        g_buffer = picture;
        std::free(g_buffer);
        std::vector<void*> rows;
        for (int i = 0; i < 8; ++i) {
            rows.push_back(std::malloc(4 * kMiB));
            std::memset(rows.back(), 1, 4 * kMiB);
            g_buffer = rows.back();
        }
        for (void* row : rows) {
            g_buffer = row;
            std::free(g_buffer);
        }
    });
    worker.join();
    const long held = ResidentKiB();
    run.TrimHeap();
    const long after = ResidentKiB();
    std::fprintf(stderr, "resident KiB: %ld before the run, %ld after its worker, %ld after its end\n", before, held,
                 after);
    std::exit(after - before < 4 * 1024 ? 0 : 1);
}

// In a process of its own under the program's allocator setting (as the program sets it when it
// starts): the memory a run's worker freed is the system's again once the run ends.
TEST(CPageBatchRunTest, MemoryAWorkerFreedIsGivenBackToTheSystemAtTheRunsEnd) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose first thread sets it
    EXPECT_EXIT(RunAWorkerAndEndTheRun(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Each finished file is tallied by its result (cancelled files are listed under "用户取消") and
// sends one usage event naming the page's feature, with the reason of a file that failed.
TEST(CPageBatchRunTest, FinishedFilesAreTalliedByTheirResultAndEachSendsAUsageEvent) {
    services_testing::FakeAccountStatistics statistics;
    SetStatisticsInterfacesForTesting(nullptr, &statistics);
    CPageBatchRun run({L"PDF_compression", L"pdf", L"pdf"});
    const struct {
        int32_t result;
        const wchar_t* reason;
    } kFiles[] = {{ResultSucceeded, L""}, {ResultFailed, L"业务失败"}, {ResultCancelled, L""}, {ResultFailed, L"业务失败"}};
    std::vector<std::shared_ptr<ConvertItem>> items;
    for (const auto& f : kFiles) {
        auto item = std::make_shared<ConvertItem>(L"/in/" + std::to_wstring(items.size()) + L".pdf");
        item->result = f.result;
        item->errorText = f.reason;
        items.push_back(item);
    }
    for (const auto& item : items) run.OnFileFinished(*item);
    CStatisticsQueue::Instance().Drain();
    const std::vector<services_testing::SentEvent> sent = statistics.Sent();
    ResetStatisticsInterfacesForTesting();
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& event : sent) EXPECT_NE(event.json.find(L"PDF_compression"), std::wstring::npos) << event.json;
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& e) { return e.json.find(L"0 业务失败") != std::wstring::npos; }),
              2);
    std::lock_guard<std::mutex> lock(run.tally.mutex);
    EXPECT_EQ(run.tally.succeeded, 1);
    EXPECT_EQ(run.tally.failed, 2);
    EXPECT_EQ(run.tally.cancelled, 1);
    EXPECT_EQ(run.tally.failures[L"业务失败"].size(), 2u);
    EXPECT_EQ(run.tally.failures[L"用户取消"].size(), 1u);
}

// A row of another shape names its own formats; an empty one takes the page's.
TEST(CPageBatchRunTest, FinishedFilesOfOtherRowsCarryTheirOwnFormatsInTheUsageEvent) {
    services_testing::FakeAccountStatistics statistics;
    SetStatisticsInterfacesForTesting(nullptr, &statistics);
    CPageBatchRun run({L"Video_compression", L"", L""});
    CPageBatchRun::FinishedFile done;
    done.result = ResultSucceeded;
    done.sourcePath = L"/in/a.mkv";
    done.exportFormat = L"mkv";
    done.material = L"mkv";
    run.OnFileFinished(done);
    CPageBatchRun::FinishedFile failed;
    failed.result = ResultFailed;
    failed.sourcePath = L"/in/b.avi";
    failed.errorCode = -3;
    failed.errorText = L"输出路径错误";
    failed.material = L"avi";
    run.OnFileFinished(failed);
    CStatisticsQueue::Instance().Drain();
    const std::vector<services_testing::SentEvent> sent = statistics.Sent();
    ResetStatisticsInterfacesForTesting();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].json.find(L"\"export_format\":\"mkv\""), std::wstring::npos) << sent[0].json;
    EXPECT_NE(sent[0].json.find(L"\"result\":\"1\""), std::wstring::npos) << sent[0].json;
    EXPECT_NE(sent[1].json.find(L"\"export_format\":\"\""), std::wstring::npos) << sent[1].json;
    EXPECT_NE(sent[1].json.find(L"\"material_phonology\":\"avi\""), std::wstring::npos) << sent[1].json;
    EXPECT_NE(sent[1].json.find(L"\"cause\":\"-3 输出路径错误\""), std::wstring::npos) << sent[1].json;
    std::lock_guard<std::mutex> lock(run.tally.mutex);
    EXPECT_EQ(run.tally.failures[L"输出路径错误"], std::vector<std::wstring>{L"/in/b.avi"});
}

}  // namespace
