/*
 * Checks the text helpers for lists through tables of inputs and exact expected strings: file
 * sizes, durations, and splitting and joining on a separator. The last test feeds JoinStrings
 * output back into SplitString, so the two must agree on empty items.
 */
#include "ListText.h"

#include <gtest/gtest.h>

#include "RecordingFoundationUi.h"

using testing_support::RecordingFoundationUi;

// The digit after the point is the last remainder divided by 102, not a rounded fraction. For 1536
// bytes, 1536 / 1024 is 1 with remainder 512, and 512 / 102 gives 5, hence "1.5 KB".
TEST(ListTextTest, FileSize) {
    const struct {
        uint64_t bytes;
        const wchar_t* want;
    } kCases[] = {
        {0, L"0.0 B"},
        {1023, L"1023.0 B"},
        {1024, L"1.0 KB"},
        {1536, L"1.5 KB"},
        {2047, L"1.9 KB"},
        {1048575, L"1023.9 KB"},  // remainder 1023 / 102 would be 10: held at 9
        {1048576, L"1.0 MB"},
        {1572864, L"1.5 MB"},
        {1048576 + 1023, L"1.0 MB"},  // only the last remainder reaches the digit
        {5905580032ULL, L"5.5 GB"},
        {1ULL << 40, L"1.0 TB"},
        {(1ULL << 40) * 3 / 2, L"1.5 TB"},
        {1ULL << 50, L"1024.0 TB"},  // no unit past TB
        {UINT64_MAX, L"16777215.9 TB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatFileSize(c.bytes), c.want);
    }
}

// Hours are not wrapped into days: 360000 / 3600 gives "100". Negative seconds expect the marked
// form of the word, not a time with a minus sign.
TEST(ListTextTest, Duration) {
    RecordingFoundationUi ui;
    const struct {
        int seconds;
        std::wstring want;
    } kCases[] = {
        {0, L"00:00:00"},
        {59, L"00:00:59"},
        {3725, L"01:02:05"},
        {360000, L"100:00:00"},
        {-1, RecordingFoundationUi::Marked(L"未知", L"text")},
        {-3600, RecordingFoundationUi::Marked(L"未知", L"text")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatDuration(c.seconds), c.want);
    }
}

// A text with n separators gives n + 1 pieces, so empty text still gives one empty piece. Matches
// are taken from the left without overlap: in "b---c" the first two dashes separate and the third
// starts "-c".
TEST(ListTextTest, SplitKeepsEveryPiece) {
    const struct {
        std::wstring text;
        std::wstring separator;
        std::vector<std::wstring> want;
    } kCases[] = {
        {L"a;;b;", L";", {L"a", L"", L"b", L""}},
        {L"", L";", {L""}},
        {L";", L";", {L"", L""}},
        {L"abc", L";", {L"abc"}},
        {L"/a b/中.pdf\n/c\"d\".png", L"\n", {L"/a b/中.pdf", L"/c\"d\".png"}},
        {L"a--b---c", L"--", {L"a", L"b", L"-c"}},
        {L"abc", L"", {L"abc"}},  // an empty separator splits nothing
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(SplitString(c.text, c.separator), c.want);
    }
}

TEST(ListTextTest, JoinAndSplitRoundTrip) {
    const struct {
        std::vector<std::wstring> items;
        const wchar_t* want;
    } kCases[] = {
        {{L"a", L"b", L"c"}, L"a;b;c"},
        {{}, L""},
        {{L"only"}, L"only"},
        {{L"", L""}, L";"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(JoinStrings(c.items, L";"), c.want);
    }
    // The empty middle item must survive as a piece of its own. An empty list could not make this
    // trip, since it joins to "" and that splits into one empty piece.
    const std::vector<std::wstring> args = {L"/a b/x.pdf", L"", L"/中/y.png"};
    EXPECT_EQ(SplitString(JoinStrings(args, L"\n"), L"\n"), args);
}
