/*
 * Checks that a row built from a path starts with placeholder texts and that ResetQueued takes a
 * queued, half-run row back to them.
 */
#include "CPDFCompressItem.h"

#include <gtest/gtest.h>

#include <memory>

#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;

TEST(CPDFCompressItemTest, StartsWithoutAResultAndGetsItBackWhenItsQueuedMissionIsCancelled) {
    TempDir dir;
    const auto item = std::make_shared<CPDFCompressItem>(win32::PathFromNative(dir.WriteFile("报告 1.pdf", "%PDF-").string()));
    EXPECT_EQ(item->resultText, L"--");
    EXPECT_EQ(item->title, L"报告 1");
    // The file holds just the five bytes of "%PDF-", hence 5.0 B.
    EXPECT_EQ(item->sizeText, L"5.0 B");
    EXPECT_EQ(item->result, ResultPending);

    item->MarkQueued();
    item->resultText = L"1.2 MB";
    item->progress = 50.0;
    item->ResetQueued();
    EXPECT_EQ(item->resultText, L"--");
    EXPECT_EQ(item->stage, StageIdle);
    EXPECT_EQ(item->missionState, MissionNone);
    EXPECT_EQ(item->progress, 0.0);
}
