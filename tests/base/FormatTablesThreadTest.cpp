// First use of the process-wide format tables from several threads at once. ctest runs each
// test in a process of its own, so each of these really is the first use.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CImgPresets.h"
#include "VideoFormats.h"

namespace {

template <class F>
void RunOnThreads(int count, F f) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(f, i);
    for (auto& t : threads) t.join();
}

}  // namespace

TEST(FormatTablesThreadTest, PresetsMadeOnceForConcurrentFirstUse) {
    std::vector<const CImgPresets*> seen(4);
    std::vector<size_t> sizes(4);
    RunOnThreads(4, [&](int i) {
        seen[i] = &CImgPresets::Instance();
        sizes[i] = seen[i]->GetFormatTable().size();
    });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i], &CImgPresets::Instance());
        EXPECT_EQ(sizes[i], 83u);
    }
}

TEST(FormatTablesThreadTest, VideoTriesFilledOnceForConcurrentFirstUse) {
    std::vector<int> answers(8);
    RunOnThreads(8, [&](int i) {
        answers[i] = (i % 2 ? IsVideoOutputExtension(L"/v/clip.TS") : IsVideoInputExtension(L"/v/clip.Mts")) &&
                     !IsVideoOutputExtension(L"/v/clip.webm");
    });
    for (int a : answers) EXPECT_EQ(a, 1);
}
