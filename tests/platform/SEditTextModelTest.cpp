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
    model.ExtendTo(100);
    EXPECT_EQ(model.GetAnchor(), 8);
    EXPECT_EQ(model.GetCaret(), 11);
    EXPECT_EQ(model.GetSelectedText(), L"rld");
    model.SetSelection(-4, -1);
    EXPECT_FALSE(model.HasSelection());
    model.SelectAll();
    EXPECT_EQ(model.GetSelectedText(), L"hello world");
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
