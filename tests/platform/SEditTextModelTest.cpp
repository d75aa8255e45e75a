/*
 * Checks the text, selection, word and boundary rules of the edit model without a window or a
 * font. A selection is an anchor, which stays, and a caret, which moves; start and end are the
 * same two offsets in ascending order. Offsets run from 0 to the text length, and a range excludes
 * its end.
 */
#include "SEditTextModel.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(SEditTextModelTest, SelectionIsClampedAndReadEitherWay) {
    SEditTextModel model;
    model.SetText(L"hello world");
    model.SetSelection(8, 2);
    EXPECT_EQ(model.GetSelStart(), 2);
    EXPECT_EQ(model.GetSelEnd(), 8);
    EXPECT_EQ(model.GetSelectedText(), L"llo wo");
    // Only the caret moves: 100 is clamped to the length, 11, and the anchor stays at 8. The
    // selection thus turns from backwards, 8 to 2, to forwards, 8 to 11.
    model.ExtendTo(100);
    EXPECT_EQ(model.GetAnchor(), 8);
    EXPECT_EQ(model.GetCaret(), 11);
    EXPECT_EQ(model.GetSelectedText(), L"rld");
    // Both ends clamp to 0, which leaves nothing selected.
    model.SetSelection(-4, -1);
    EXPECT_FALSE(model.HasSelection());
    model.SelectAll();
    EXPECT_EQ(model.GetSelectedText(), L"hello world");
    // The full selection, 0 to 11, must not outlive the text it was made on.
    model.SetText(L"new");
    EXPECT_FALSE(model.HasSelection());
    EXPECT_EQ(model.GetCaret(), 0);
}

TEST(SEditTextModelTest, AWordIsARunOfOneKindOfCharacter) {
    SEditTextModel model;
    // 0 "file_name2" 10 "." 11 " " 12 "请选择" 15 "，" 16 "ok" 18 "\r\n" 20 "end"
    model.SetText(L"file_name2. 请选择，ok\r\nend");
    const struct {
        int index;
        int first;
        int last;
    } kCases[] = {
        {0, 0, 10},    // letters, digits and underscores
        {9, 0, 10},
        {10, 10, 11},  // punctuation on its own
        {11, 11, 12},  // a space
        {13, 12, 15},  // a run of ideographs
        {15, 15, 16},  // full-width punctuation ends it
        {17, 16, 18},
        {18, 18, 20},  // CR LF together
        {19, 18, 20},
        {22, 20, 23},
        {23, 23, 23},  // past the end: nothing
        {-1, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        const auto word = model.WordAt(c.index);
        EXPECT_EQ(word.first, c.first);
        EXPECT_EQ(word.second, c.last);
    }
}

TEST(SEditTextModelTest, ReplacingTheSelectionReportsWhetherTheTextChanged) {
    const struct {
        const wchar_t* text;
        int anchor;
        int caret;
        const wchar_t* put;
        bool changed;
        const wchar_t* want;
        int wantCaret;
    } kCases[] = {
        {L"abc", 1, 1, L"X", true, L"aXbc", 2},
        {L"abc", 3, 0, L"", true, L"", 0},
        {L"abc", 0, 3, L"abc", false, L"abc", 3},  // same text: only the selection collapses
        {L"abc", 2, 2, L"", false, L"abc", 2},
        {L"", 0, 0, L"你好", true, L"你好", 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.put);
        SEditTextModel model;
        model.SetText(c.text);
        // Anchor and caret go in as given, so the case 3, 0 replaces a selection made backwards.
        model.SetSelection(c.anchor, c.caret);
        EXPECT_EQ(model.ReplaceSelection(c.put), c.changed);
        EXPECT_EQ(model.GetText(), c.want);
        EXPECT_EQ(model.GetAnchor(), c.wantCaret);
        EXPECT_EQ(model.GetCaret(), c.wantCaret);
    }
}

TEST(SEditTextModelTest, BoundariesStepOverCrLfPairsAndStopAtTheEnds) {
    SEditTextModel model;
    model.SetText(L"a\r\nb\nc");  // 0 a 1 \r 2 \n 3 b 4 \n 5 c 6
    const struct {
        int offset;
        int prev;
        // From 1 the next stop is 3, since 2 would split the CR LF. Offsets outside the text are
        // clamped first: 9 acts as 6 and -3 as 0.
        int next;
    } kCases[] = {{0, 0, 1}, {1, 0, 3}, {3, 1, 4}, {4, 3, 5}, {6, 5, 6}, {9, 5, 6}, {-3, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(model.PrevBoundary(c.offset), c.prev);
        EXPECT_EQ(model.NextBoundary(c.offset), c.next);
    }
}
