#include "SLineWrap.h"

#include <string_view>

#include "SFixedTextMeasurer.h"

namespace SOUI {
namespace {

// Punctuation a line must not start with, and punctuation it must not end with.
constexpr std::wstring_view kNoBreakBefore =
    L".,;:!?)]}%\u2019\u201D\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u30FC"
    L"\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";
constexpr std::wstring_view kNoBreakAfter = L"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\uFF08\uFF3B\uFF5B";

bool IsSpace(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == 0x3000; }

// The end of the unit that starts at `pos`: the next place a line may break, or the end.
size_t NextBreak(const std::wstring& s, size_t pos) {
    for (size_t i = pos + 1; i < s.size(); ++i) {
        if (SLineWrap::CanBreakBetween(s[i - 1], s[i])) return i;
    }
    return s.size();
}

}  // namespace

std::wstring SLineWrap::TrimSpacesRight(std::wstring s) {
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
    return s;
}

bool SLineWrap::CanBreakBetween(wchar_t before, wchar_t after) {
    if (IsSpace(after)) return false;  // spaces stay with the text before them
    if (IsSpace(before)) return true;
    if (!SFixedTextMeasurer::IsWideChar(before) && !SFixedTextMeasurer::IsWideChar(after)) return false;
    return kNoBreakBefore.find(after) == std::wstring_view::npos && kNoBreakAfter.find(before) == std::wstring_view::npos;
}

std::vector<SStringW> SLineWrap::Wrap(const SStringW& paragraph, int width,
                                      const std::function<int(const SStringW&)>& widthOf) {
    const std::wstring& s = paragraph.str();
    if (width <= 0 || s.empty()) return {paragraph};
    std::vector<SStringW> lines;
    size_t lineStart = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t unitEnd = NextBreak(s, pos);
        const std::wstring candidate = TrimSpacesRight(s.substr(lineStart, unitEnd - lineStart));
        if (widthOf(SStringW(candidate)) <= width) {
            pos = unitEnd;
            continue;
        }
        const std::wstring head = TrimSpacesRight(s.substr(lineStart, pos - lineStart));
        if (!head.empty()) {
            // The unit goes to a new line; the spaces before it end the old one.
            lines.emplace_back(head);
            lineStart = pos;
            continue;
        }
        // One unit wider than the line: as many characters as fit, at least one.
        size_t count = 1;
        while (count < candidate.size() && widthOf(SStringW(candidate.substr(0, count + 1))) <= width) ++count;
        lines.emplace_back(candidate.substr(0, count));
        lineStart = pos = count < candidate.size() ? lineStart + count : unitEnd;
    }
    if (lineStart < s.size() || lines.empty()) lines.emplace_back(TrimSpacesRight(s.substr(lineStart)));
    return lines;
}

}  // namespace SOUI
