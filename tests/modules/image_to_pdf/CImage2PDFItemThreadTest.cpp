/*
 * Runs one writer thread against one reader on a shared row, to show that its texts are never seen
 * half written and its progress stays in range.
 */
#include "CImage2PDFItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

// The worker writes the row's texts and progress while the page's timer reads them.
TEST(CImage2PDFItemThreadTest, TextsAndProgressCrossThreadsSafely) {
    const auto item = std::make_shared<CImage2PDFItem>(L"/nowhere/a.png", nullptr);
    std::thread worker([item] {
        for (int i = 0; i < 2000; ++i) {
            item->SetOutputPath(L"/out/a(" + std::to_wstring(i) + L").pdf");
            item->SetError(i, L"转换进程错误");
            // The largest value is 1999 / 20 = 99.95, which is why the reader can insist on at
            // most 100.
            item->progress = i / 20.0;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::wstring output = item->GetOutputPath();
        EXPECT_TRUE(output.empty() || output.rfind(L"/out/a(", 0) == 0);
        EXPECT_LE(item->progress.load(), 100.0);
    }
    // The exact final values can be checked only after the join.
    worker.join();
    EXPECT_EQ(item->GetOutputPath(), L"/out/a(1999).pdf");
    EXPECT_EQ(item->GetErrorCode(), 1999);
}

}  // namespace
