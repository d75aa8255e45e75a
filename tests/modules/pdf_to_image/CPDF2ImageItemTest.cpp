/*
 * Builds a row from each fixture PDF and checks the page count found at construction, along with
 * the idle state and page selection a new row starts with.
 */
#include "CPDF2ImageItem.h"

#include <gtest/gtest.h>

#include <memory>

#include "ImageMissionSupport.h"

namespace {

TEST(CPDF2ImageItemTest, CountsPagesOnceAndStartsWithAllPages) {
    mission_test::MissionEnvironment env;
    // Files that can't be counted, such as an encrypted one or one that is no PDF, give 0 rather
    // than an exception.
    const struct {
        const char* fixture;
        int pages;
    } kCases[] = {{"five.pdf", 5}, {"encrypted.pdf", 0}, {"zero-pages.pdf", 0}, {"fake.pdf", 0}, {"cut.pdf", 0},
                    // Ghostscript rebuilds a file cut inside its image data and counts its pages.
                    {"truncated.pdf", 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fixture);
        const auto item = std::make_shared<CPDF2ImageItem>(image_mission_test::Wide(image_mission_test::Fixture(c.fixture)));
        EXPECT_EQ(item->pageCount, c.pages);
        // The selection doesn't depend on the count: even a row with 0 pages starts with the open
        // range "1-".
        const PdfPageSelection selection = item->GetPageSelection();
        EXPECT_TRUE(selection.selectAll);
        EXPECT_EQ(selection.rangeText, L"1-");
        EXPECT_EQ(item->stage, StageIdle);
        EXPECT_EQ(item->result, ResultPending);
    }
}

}  // namespace
