/*
 * Runs four threads that write 15 keys each to one INI file and then reads all 60 back. The reads
 * start after every writer has been joined, so a missing key means that one write overwrote
 * another.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IniBytes.h"
#include "Profile.h"
#include "TempDir.h"
#include "Utf.h"
#include "WideFormat.h"

using testing_support::TempDir;

// Writers in several threads each read, change and replace the whole file; none may lose
// another's key.
TEST(ProfileThreadTest, ConcurrentWritersLoseNoKey) {
    TempDir dir;
    const auto file = dir.WriteFile("shared.ini", testing_support::Utf16LeFile(L""));
    const std::wstring path = win32::PathFromNative(file.string());
    constexpr int kThreads = 4;
    constexpr int kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The path is captured by reference and outlives the threads because of the join below; t
        // is copied, since the loop changes it.
        threads.emplace_back([&path, t] {
            // Threads 0 and 2 share T0, 1 and 3 share T1, so writers compete inside a section as
            // well as across sections.
            const std::wstring section = win32::FormatW(L"T%d", t % 2);
            for (int k = 0; k < kKeys; ++k) {
                const std::wstring key = win32::FormatW(L"k%d_%d", t, k);
                EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), key.c_str(), path.c_str()));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        const std::wstring section = win32::FormatW(L"T%d", t % 2);
        for (int k = 0; k < kKeys; ++k) {
            const std::wstring key = win32::FormatW(L"k%d_%d", t, k);
            wchar_t buf[32] = {};
            GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buf, 32, path.c_str());
            EXPECT_EQ(std::wstring(buf), key);
        }
    }
}
