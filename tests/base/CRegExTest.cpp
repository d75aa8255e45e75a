/*
 * Exercises fetchAll, which collects every match of a pattern as a row: the whole match first,
 * then its groups. It returns true only if something matched. A malformed pattern also gives
 * false, but sets the error text, which a plain miss does not touch. Empty arguments stand for the
 * pattern or subject stored in the object beforehand.
 */
#include "CRegEx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Matches = std::vector<std::vector<std::wstring>>;

namespace {

// Group 1 is the switch with its slash, group 2 its value. The quoted form is tried first, since
// \S* alone would end "x y" at the blank.
const wchar_t kSwitchPattern[] = LR"((/\S+)\s*=(".+?"|\S*))";

}  // namespace

TEST(CRegExTest, CollectsEveryMatchWithItsGroupsAndEnds) {
    // Rows follow the order of the matches. For x* on "ab" there are three empty ones: before a,
    // before b and at the end. For b* on "abb" the empty match at the start is followed by "bb"
    // and one more empty match at the end.
    const struct {
        const wchar_t* pattern;
        const wchar_t* subject;
        Matches want;
    } kCases[] = {
        {kSwitchPattern,
         L"prog /a=1 /b=\"x y\"",
         {{L"/a=1", L"/a", L"1"}, {L"/b=\"x y\"", L"/b", L"\"x y\""}}},
        // A group that takes no part gives an empty text in its place.
        {L"(a)(x)?(b)", L"ab axb", {{L"ab", L"a", L"", L"b"}, {L"axb", L"a", L"x", L"b"}}},
        {L"\\d+", L"报告12页34", {{L"12"}, {L"34"}}},
        // Each search starts a new text for anchors: "^a" matches again after every match.
        {L"^a", L"aab", {{L"a"}, {L"a"}}},
        // After an empty match the search moves on by one character, so it always ends.
        {L"x*", L"ab", {{L""}, {L""}, {L""}}},
        {L"b*", L"abb", {{L""}, {L"bb"}, {L""}}},
        {L"(?=a)", L"aa", {{L""}, {L""}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.subject);
        CRegEx regex;
        Matches results;
        EXPECT_TRUE(regex.fetchAll(results, c.pattern, c.subject));
        EXPECT_EQ(results, c.want);
        EXPECT_STREQ(regex.GetErrorText(), L"");
    }
}

TEST(CRegExTest, NoMatchIsFalseWithEmptyResultsAndNoErrorText) {
    CRegEx regex;
    regex.SetErrorText(L"earlier");
    Matches results = {{L"stale"}};
    EXPECT_FALSE(regex.fetchAll(results, L"z+", L"abc"));
    EXPECT_TRUE(results.empty());
    // A miss does not clear an earlier error, so the text by itself does not tell whether the last
    // call failed.
    EXPECT_STREQ(regex.GetErrorText(), L"earlier");
}

TEST(CRegExTest, MalformedPatternIsFalseWithTheExpressionError) {
    for (const wchar_t* pattern : {L"(ab", L"a)", L"[z-a]"}) {
        SCOPED_TRACE(pattern);
        CRegEx regex;
        Matches results = {{L"stale"}};
        EXPECT_FALSE(regex.fetchAll(results, pattern, L"abc"));
        EXPECT_TRUE(results.empty());
        const std::wstring error = regex.GetErrorText();
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(L"fetch boost::bad_expression ", 0), 0u) << error.c_str();
        // Something must follow the prefix: the description of what is wrong with the expression.
        EXPECT_GT(error.size(), std::wstring(L"fetch boost::bad_expression ").size());
    }
}

TEST(CRegExTest, EmptyPatternOrSubjectFallsBackOnTheStoredText) {
    CRegEx regex;
    Matches results = {{L"untouched"}};
    // Nothing stored: false at once, results and error text untouched.
    EXPECT_FALSE(regex.fetchAll(results, L"", L"abc"));
    EXPECT_FALSE(regex.fetchAll(results, L"a", L""));
    EXPECT_EQ(results, Matches{{L"untouched"}});
    EXPECT_STREQ(regex.GetErrorText(), L"");

    regex.SetPattern(L"b");
    regex.SetSubject(L"abb");
    // Both arguments are empty, so the stored b is searched in the stored "abb" and found twice.
    EXPECT_TRUE(regex.fetchAll(results, L"", L""));
    EXPECT_EQ(results, (Matches{{L"b"}, {L"b"}}));
    EXPECT_TRUE(regex.fetchAll(results, L"a", L""));
    EXPECT_EQ(results, Matches{{L"a"}});
    // The pattern "a" passed just before was not stored: an empty pattern still means b, which
    // occurs twice in "bcb".
    EXPECT_TRUE(regex.fetchAll(results, L"", L"bcb"));
    EXPECT_EQ(results, (Matches{{L"b"}, {L"b"}}));
}
