/*
 * Checks the text a row's button shows for its page selection, and how an answer from the
 * selection dialog reaches the row and the shared selection. While apply-to-all is on, the text
 * describes the shared selection instead of the row's own. In the editing test a callable takes
 * the dialog's place: it changes the selection it is given and returns an end code, where 1 stores
 * the change and 8 drops it.
 */
#include "RowPageSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ImageMissionSupport.h"

namespace {

using pdf_image_test::Mode;

// The shared selection outlives a test, so it is reset before as well as after each one.
class RowPageSelectionTest : public ::testing::Test {
protected:
    RowPageSelectionTest() { SharedPageSelection::ResetForTesting(); }
    ~RowPageSelectionTest() override { SharedPageSelection::ResetForTesting(); }
};

TEST_F(RowPageSelectionTest, TheButtonNamesTheSelectionFittedToTheRow) {
    // Ten pages asked of a 4-page file read as 4. "2, 5-7,x" loses its space and the item that is
    // no number, and 11-12 names no page of ten, so the text gives the file's page count instead.
    const struct {
        const char* name;
        PdfPageSelection selection;
        int pages;
        const wchar_t* text;
    } kCases[] = {
        {"new row", PdfPageSelection(), 5, L"全部"},
        {"first 10 of 4", Mode("first", 10), 4, L"前4页"},
        {"last 3 of 4", Mode("last", 8, 3), 4, L"后3页"},
        {"odd", Mode("odd"), 4, L"奇数页"},
        {"even", Mode("even"), 4, L"偶数页"},
        {"custom", Mode("custom", 1, 1, L"2, 5-7,x"), 10, L"自定义:2,5-7"},
        {"custom outside the file", Mode("custom", 1, 1, L"11-12"), 10, L"自定义:共10页"},
        {"custom empty", Mode("custom"), 10, L"全部"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowPageSelectionText(c.selection, c.pages), c.text);
    }
}

TEST_F(RowPageSelectionTest, WhileTheSharedSelectionAppliesEveryRowShowsItFittedToItself) {
    SharedPageSelection::Assign(Mode("first", 10));
    ApplyPageSelectionToAll() = true;
    EXPECT_EQ(RowPageSelectionText(Mode("odd"), 4), L"前4页");
    EXPECT_EQ(RowPageSelectionText(Mode("odd"), 30), L"前10页");
    ApplyPageSelectionToAll() = false;
    EXPECT_EQ(RowPageSelectionText(Mode("odd"), 4), L"奇数页");
}

TEST_F(RowPageSelectionTest, OnlyOkChangesTheRowAndWhileAppliedToAllTheSharedSelection) {
    mission_test::MissionEnvironment env;
    CPDF2ImageItem item(image_mission_test::Wide(image_mission_test::Fixture("five.pdf")));
    ASSERT_EQ(item.pageCount, 5);

    // The dialog starts on the row's selection fitted to its five pages.
    PdfPageSelection own = Mode("first", 9);
    item.SetPageSelection(own);
    int runs = 0;
    // Writes its choice even when it returns a cancelling code, so the row stays unchanged only if
    // the caller discards the edited selection.
    const auto answer = [&](int end, const PdfPageSelection& chosen) {
        return [&runs, end, chosen](PdfPageSelection& s) {
            ++runs;
            EXPECT_EQ(s.pageCount, 5);
            s = chosen;
            return end;
        };
    };
    EXPECT_FALSE(EditRowPageSelection(item, answer(8, Mode("even"))));
    EXPECT_TRUE(item.GetPageSelection().selectFirst);

    PdfPageSelection even = Mode("even");
    even.rangeText = L"even";
    EXPECT_TRUE(EditRowPageSelection(item, answer(1, even)));
    EXPECT_EQ(item.GetPageSelection().rangeText, L"even");
    EXPECT_EQ(SharedPageSelection::Copy().rangeText, L"1-");  // not applied to all

    // Ticked in the dialog: the shared selection becomes the confirmed one.
    PdfPageSelection last = Mode("last", 1, 2);
    last.rangeText = L"-2-";
    EXPECT_TRUE(EditRowPageSelection(item, [&](PdfPageSelection& s) {
        ApplyPageSelectionToAll() = true;
        s = last;
        return 1;
    }));
    EXPECT_EQ(SharedPageSelection::Copy().rangeText, L"-2-");
    EXPECT_EQ(runs, 2);
}

}  // namespace
