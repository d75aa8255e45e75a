/*
 * Checks that CaseFoldPattern turns each letter of a file pattern into a class of both its cases,
 * lower case first, and leaves digits, dots and stars as they are.
 */
#include "SGtkFileDialog.h"

#include <gtest/gtest.h>

using SOUI::SGtkFileDialog;

TEST(SGtkFileDialogTest, PatternsMatchLettersOfEitherCase) {
    const struct {
        const wchar_t* pattern;
        const char* want;
    } kCases[] = {
        {L"*.jpg", "*.[jJ][pP][gG]"},
        {L"*.*", "*.*"},
        {L"*.7z", "*.7[zZ]"},
        {L"*.JPG", "*.[jJ][pP][gG]"},
        {L"*.jp[e]g", "*.jp[e]g"},  // a pattern with classes of its own is left alone
        {L"*.ä", "*.[äÄ]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(SGtkFileDialog::CaseFoldPattern(c.pattern), c.want);
    }
}
