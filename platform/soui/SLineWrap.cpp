#include "SLineWrap.h"

#include <string_view>

#include "ITextMeasurer.h"
#include "SFixedTextMeasurer.h"

namespace SOUI {
namespace {

// Punctuation a line must not start with, and punctuation it must not end with.
constexpr std::wstring_view kNoBreakBefore =
    L".,;:!?)]}%\u2019\u201D\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u30FC"
    L"\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";
constexpr std::wstring_view kNoBreakAfter = L"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\uFF08\uFF3B\uFF5B";

bool IsSpace(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == 0x3000; }

using WidthOf = std::function<int(const SStringW&)>;

// The longest head of `head` (without trailing spaces) that fits `width` with "…" and `tail`
// after it; "…" + `tail` when none does.
std::wstring CutEnd(const std::wstring& head, const std::wstring& tail, int width, const WidthOf& widthOf) {
    std::wstring h = SLineWrap::TrimSpacesRight(head);
    while (!h.empty() && widthOf(SStringW(h + kEllipsis + tail)) > width) {
        h = SLineWrap::TrimSpacesRight(h.substr(0, h.size() - 1));
    }
    return h + kEllipsis + tail;
}

// `text` with "…" in place of its middle: as many characters kept as fit, the head taking the
// odd one.
std::wstring CutMiddle(const std::wstring& text, int width, const WidthOf& widthOf) {
    for (size_t keep = text.size(); keep-- > 0;) {
        const size_t back = keep / 2;
        std::wstring line = text.substr(0, keep - back) + kEllipsis + text.substr(text.size() - back);
        if (keep == 0 || widthOf(SStringW(line)) <= width) return line;
    }
    return std::wstring(1, kEllipsis);
}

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

size_t SLineWrap::LastPathSeparator(const std::wstring& text) { return text.find_last_of(L"\\/"); }

SStringW SLineWrap::Ellipsize(const SStringW& text, int width, SEllipsis mode, const WidthOf& widthOf) {
    const std::wstring& s = text.str();
    if (mode == SEllipsis::None || widthOf(text) <= width) return text;
    if (mode == SEllipsis::End) return SStringW(CutEnd(s, std::wstring(), width, widthOf));
    const size_t sep = LastPathSeparator(s);
    if (sep != std::wstring::npos && sep > 0) {
        const std::wstring tail = s.substr(sep);
        if (widthOf(SStringW(kEllipsis + tail)) <= width) return SStringW(CutEnd(s.substr(0, sep), tail, width, widthOf));
    }
    return SStringW(CutMiddle(s, width, widthOf));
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
