#include "SLineWrap.h"

#include <gtest/gtest.h>

#include "ITextMeasurer.h"
#include "Utf.h"

using namespace SOUI;

namespace {

// Every character, "…" included, 5 px wide.
int Width(const SStringW& s) { return static_cast<int>(s.GetLength()) * 5; }

}  // namespace

TEST(SLineWrapTest, EllipsizeShortensOnlyWhatDoesNotFit) {
    const struct {
        const wchar_t* text;
        int width;
        SEllipsis mode;
        const wchar_t* want;
    } kCases[] = {
        {L"report.pdf", 50, SEllipsis::End, L"report.pdf"},  // fits exactly
        {L"report.pdf", 49, SEllipsis::None, L"report.pdf"},
        {L"report.pdf", 49, SEllipsis::End, L"report.p\u2026"},
        {L"ab cdefgh", 20, SEllipsis::End, L"ab\u2026"},  // no space before "…"
        {L"report.pdf", 3, SEllipsis::End, L"\u2026"},
        // No folders: the middle gives way, the head taking the odd character.
        {L"long-report.pdf", 45, SEllipsis::Path, L"long\u2026.pdf"},
        {L"long-report.pdf", 40, SEllipsis::Path, L"long\u2026pdf"},
        // Folders are cut at their end, the name stays whole.
        {L"C:\\Users\\someone\\report.pdf", 100, SEllipsis::Path, L"C:\\Users\u2026\\report.pdf"},
        {L"/home/someone/docs/report.pdf", 70, SEllipsis::Path, L"/h\u2026/report.pdf"},
        {L"/home/someone/docs/report.pdf", 60, SEllipsis::Path, L"\u2026/report.pdf"},
        // The name with "…" before it is too wide: the middle of the whole path gives way.
        {L"/home/someone/docs/report.pdf", 55, SEllipsis::Path, L"/home\u2026t.pdf"},
        {L"/home/someone/docs/report.pdf", 4, SEllipsis::Path, L"\u2026"},
        // A leading separator alone is no folder.
        {L"/report-of-the-year.pdf", 50, SEllipsis::Path, L"/repo\u2026.pdf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.text) + " in " + std::to_string(c.width));
        const SStringW got = SLineWrap::Ellipsize(c.text, c.width, c.mode, Width);
        EXPECT_EQ(win32::EncodeUtf8(got.str()), win32::EncodeUtf8(c.want));
    }
}
