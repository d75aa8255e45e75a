#include "ConvertRowList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "ConvertItem.h"

namespace {

// The loading dialog's thread appends while the UI thread draws, reorders and removes rows.
TEST(ConvertRowListThreadTest, ALoaderAppendsWhileTheUiThreadReadsMovesAndRemoves) {
    ConvertRowList<ConvertItem> list;
    constexpr int kFiles = 400;
    std::atomic<bool> done{false};
    int duplicates = 0;
    int refused = 0;
    std::thread loader([&] {
        for (int i = 0; i < kFiles; ++i) {
            const std::wstring path = L"/in/" + std::to_wstring(i % (kFiles - 50)) + L".pdf";
            // Every seventh file cannot be read: made, refused and released on this thread.
            const std::wstring reason = list.Add(path, [i](const ConvertItem&) {
                return i % 7 == 3 ? std::wstring(L"PDF解析异常") : std::wstring();
            });
            if (reason == L"PDF解析异常") {
                ++refused;
            } else if (!reason.empty()) {
                ++duplicates;
            }
        }
        done = true;
    });
    int removed = 0;
    while (!done) {
        const auto rows = list.Snapshot();
        for (const auto& item : rows) EXPECT_FALSE(item->sourcePath.empty());
        if (list.Count() > 3) {
            std::vector<int> selection = {0, 2};
            list.Move(list.Count(), selection);
            if (list.RemoveAt(1)) ++removed;
        }
    }
    loader.join();
    const auto rows = list.Snapshot();
    std::set<std::wstring> seen;
    for (const auto& item : rows) {
        EXPECT_TRUE(seen.insert(item->sourcePath).second) << "listed twice";
        EXPECT_TRUE(list.HasPath(item->sourcePath));
        EXPECT_TRUE(item->IsInList());
    }
    // Every offered path is listed, was refused as a duplicate or as unreadable, or was removed.
    EXPECT_EQ(static_cast<int>(rows.size()) + duplicates + refused + removed, kFiles);
}

}  // namespace
