/*
 * Races the output-naming functions on eight threads and checks what they hand out. The two file
 * tests collect paths through ReserveConcurrently, and ExpectDistinctAndCreated then compares them
 * with the folder on disk. The directory test starts its own threads and gathers success flags
 * instead. Each test needs its own fresh TempDir, because the entry counts cover the whole folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OutputNaming.h"
#include "TempDir.h"
#include "Utf.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

constexpr int kThreads = 8;
constexpr int kPerThread = 25;

// Runs `reserve` kPerThread times on each of kThreads threads started together.
template <class Reserve>
std::vector<std::wstring> ReserveConcurrently(Reserve reserve) {
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed.
    std::vector<std::vector<std::wstring>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) results[t].push_back(reserve());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::wstring> all;
    for (const auto& r : results) all.insert(all.end(), r.begin(), r.end());
    return all;
}

void ExpectDistinctAndCreated(const std::vector<std::wstring>& names, const fs::path& dir) {
    const std::set<std::wstring> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    EXPECT_EQ(distinct.count(L""), 0u);
    for (const auto& name : names) EXPECT_TRUE(fs::is_regular_file(win32::PathToNative(name)));
    // The folder must hold as many entries as names returned, 200 here, so a stray extra file also
    // fails.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              static_cast<long>(names.size()));
}

}  // namespace

TEST(OutputNamingThreadTest, ConcurrentUniqueFilePathsAreAllDistinct) {
    TempDir dir;
    const std::wstring folder = dir.Wide();
    const auto names = ReserveConcurrently([&] { return MakeUniqueFilePath(folder, L"报告 1", L"pdf").str(); });
    ExpectDistinctAndCreated(names, dir.path());
    // Together they took exactly the first names of the sequence.
    std::set<std::wstring> want = {folder + L"/报告 1.pdf"};
    // With 200 reservations the plain name is followed by (1) to (199), so a skipped number fails
    // too.
    for (int n = 1; n < kThreads * kPerThread; ++n) want.insert(folder + L"/报告 1(" + std::to_wstring(n) + L").pdf");
    EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()), want);
}

TEST(OutputNamingThreadTest, ConcurrentUniqueFilesAreAllDistinct) {
    TempDir dir;
    const std::wstring path = dir.Wide() + L"/a b.png";
    const auto names = ReserveConcurrently([&] { return CreateUniqueFile(path).str(); });
    ExpectDistinctAndCreated(names, dir.path());
}

TEST(OutputNamingThreadTest, ConcurrentDirTreesOnOneChainAllSucceed) {
    TempDir dir;
    std::vector<std::thread> threads;
    // int, not bool: vector<bool> packs its flags together, and neighbouring writes from two
    // threads would race.
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Four threads share leaf 0 and four share leaf 1, so they meet on the leaf as well as
            // on x/y/z.
            const std::wstring leaf = dir.Wide() + L"/x/y/z/" + std::to_wstring(t % 2);
            ok[t] = CreateDirTree(leaf) && CreateDirTreeStd(leaf + L"/deeper");
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(ok[t]) << t;
    EXPECT_TRUE(fs::is_directory(dir.path() / "x/y/z/0/deeper"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "x/y/z/1/deeper"));
}
