#include "PdfPageSelection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <locale>
#include <mutex>
#include <utility>

#include "WideFormat.h"

namespace {

// The items of a range text: the text cut at commas, whitespace removed, empty items skipped.
// A plain scan: a regex recursed once per character and overflowed the stack on long items.
std::vector<std::wstring> SplitItems(const std::wstring& text) {
    // Whitespace as the global C++ locale classifies it, as "\s" of a wide regex did.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    std::vector<std::wstring> items;
    std::wstring item;
    for (const wchar_t c : text) {
        if (c != L',') {
            if (!ctype.is(std::ctype_base::space, c)) item += c;
            continue;
        }
        if (!item.empty()) items.push_back(std::move(item));
        item.clear();
    }
    if (!item.empty()) items.push_back(std::move(item));
    return items;
}

// The length of the number starting at `pos`: an optional minus when `withSign`, then one or
// more digits 0-9; 0 when there is none.
size_t NumberLength(const std::wstring& item, size_t pos, bool withSign) {
    size_t end = pos;
    if (withSign && end < item.size() && item[end] == L'-') ++end;
    const size_t digits = end;
    while (end < item.size() && item[end] >= L'0' && item[end] <= L'9') ++end;
    return end == digits ? 0 : end - pos;
}

// An item split as "A" (second empty, no dash), "A-" or "A-B", each number whole by
// NumberLength; false for anything else.
struct ItemNumbers {
    std::wstring first;
    std::wstring second;
    bool dash = false;
};
bool ReadItem(const std::wstring& item, bool withSign, ItemNumbers* out) {
    const size_t a = NumberLength(item, 0, withSign);
    if (a == 0) return false;
    out->first = item.substr(0, a);
    out->second.clear();
    out->dash = a < item.size();
    if (!out->dash) return true;
    if (item[a] != L'-') return false;
    const size_t b = NumberLength(item, a + 1, withSign);
    if (a + 1 + b != item.size()) return false;
    out->second = item.substr(a + 1);
    return true;
}

// A decimal number with an optional leading minus, saturated to the int range.
int ToIntSaturated(const std::wstring& digits) {
    size_t i = 0;
    const bool negative = !digits.empty() && digits[0] == L'-';
    if (negative) i = 1;
    int64_t value = 0;
    for (; i < digits.size(); ++i) {
        value = value * 10 + (digits[i] - L'0');
        if (value > static_cast<int64_t>(INT_MAX) + 1) break;
    }
    if (negative) return value > static_cast<int64_t>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Numbers from 1 up are pages, capped at the count; 0 and below count back from the end.
int PageOf(int value, int pageCount) {
    if (value >= 1) return std::min(value, pageCount);
    const int64_t page = static_cast<int64_t>(value) + pageCount + 1;
    return static_cast<int>(std::clamp<int64_t>(page, 1, pageCount));
}

void AppendRange(std::vector<int>& pages, int first, int last) {
    for (int p = first; p <= last; ++p) pages.push_back(p);
}

// The whole text "A-B/S" (1 <= A <= B, S >= 1): every S-th page from A to B, both capped at the
// count as any page number is. False for any other text.
struct SteppedSpan {
    int first = 0;
    int last = 0;
    int step = 1;
};
bool ReadSteppedSpan(int pageCount, const std::wstring& text, SteppedSpan* out) {
    const size_t slash = text.find(L'/');
    if (slash == std::wstring::npos || NumberLength(text, slash + 1, false) != text.size() - slash - 1) return false;
    ItemNumbers n;
    if (!ReadItem(text.substr(0, slash), false, &n) || n.second.empty()) return false;
    const int a = ToIntSaturated(n.first);
    const int b = ToIntSaturated(n.second);
    const int step = ToIntSaturated(text.substr(slash + 1));
    if (a < 1 || a > b || step < 1) return false;
    *out = {std::min(a, pageCount), std::min(b, pageCount), step};
    return true;
}

std::mutex& SharedMutex() {
    static std::mutex mutex;
    return mutex;
}

PdfPageSelection& SharedRecord() {
    static PdfPageSelection selection;
    return selection;
}

}  // namespace

std::vector<int> ParsePageRange(int pageCount, const std::wstring& rangeText) {
    std::vector<int> pages;
    if (pageCount <= 0) return pages;
    if (rangeText == L"odd" || rangeText == L"even") {
        for (int p = rangeText == L"odd" ? 1 : 2; p <= pageCount; p += 2) pages.push_back(p);
        return pages;
    }
    SteppedSpan stepped;
    if (ReadSteppedSpan(pageCount, rangeText, &stepped)) {
        for (int64_t p = stepped.first; p <= stepped.last; p += stepped.step) pages.push_back(static_cast<int>(p));
        return pages;
    }
    ItemNumbers n;
    for (const std::wstring& item : SplitItems(rangeText)) {
        if (!ReadItem(item, true, &n)) continue;
        const int first = PageOf(ToIntSaturated(n.first), pageCount);
        if (!n.dash) {
            pages.push_back(first);
            continue;
        }
        AppendRange(pages, first, n.second.empty() ? pageCount : PageOf(ToIntSaturated(n.second), pageCount));
    }
    return pages;
}

bool SelectedPageSpans::Contains(int page) const {
    // The last span starting at or before the page.
    auto after = std::upper_bound(spans.begin(), spans.end(), std::make_pair(page, INT_MAX));
    if (after == spans.begin()) return false;
    const auto& [first, last] = *(after - 1);
    return page <= last && (page - first) % step == 0;
}

int SelectedPageSpans::Next(int page) const {
    auto after = std::upper_bound(spans.begin(), spans.end(), std::make_pair(page, INT_MAX));
    if (after != spans.begin()) {
        const auto& [first, last] = *(after - 1);
        const int64_t next = first + (static_cast<int64_t>(page) - first) / step * step + step;
        if (next <= last) return static_cast<int>(next);
    }
    return after != spans.end() ? after->first : 0;
}

int64_t SelectedPageSpans::Count() const {
    int64_t count = 0;
    for (const auto& [first, last] : spans) count += (static_cast<int64_t>(last) - first) / step + 1;
    return count;
}

std::wstring SelectedPageSpans::Text() const {
    std::wstring text;
    for (const auto& [first, last] : spans) {
        if (!text.empty()) text += L',';
        text += std::to_wstring(first);
        // Ends at the last page the step reaches: every number in the text is a selected page.
        const int end = static_cast<int>(first + (static_cast<int64_t>(last) - first) / step * step);
        if (end > first) text += L'-' + std::to_wstring(end);
        if (end > first && step > 1) text += L'/' + std::to_wstring(step);
    }
    return text;
}

SelectedPageSpans SelectPageSpans(int pageCount, const std::wstring& rangeText) {
    SelectedPageSpans selected;
    if (pageCount <= 0) return selected;
    if (rangeText == L"odd" || rangeText == L"even") {
        const int first = rangeText == L"odd" ? 1 : 2;
        // A one-page document has no even page: ParsePageRange lists none, and the renderer
        // then takes every page.
        selected.spans.emplace_back(first <= pageCount ? first : 1, pageCount);
        selected.step = first <= pageCount ? 2 : 1;
        return selected;
    }
    SteppedSpan stepped;
    if (ReadSteppedSpan(pageCount, rangeText, &stepped)) {
        selected.spans.emplace_back(stepped.first, stepped.last);
        selected.step = stepped.step;
        return selected;
    }
    ItemNumbers n;
    std::vector<std::pair<int, int>> spans;
    for (const std::wstring& item : SplitItems(rangeText)) {
        if (!ReadItem(item, true, &n)) continue;
        const int first = PageOf(ToIntSaturated(n.first), pageCount);
        const int last = !n.dash ? first : n.second.empty() ? pageCount : PageOf(ToIntSaturated(n.second), pageCount);
        if (first <= last) spans.emplace_back(first, last);
    }
    if (spans.empty()) spans.emplace_back(1, pageCount);
    std::sort(spans.begin(), spans.end());
    for (const auto& span : spans) {
        // Overlapping or adjacent spans become one.
        if (!selected.spans.empty() && static_cast<int64_t>(span.first) <= static_cast<int64_t>(selected.spans.back().second) + 1) {
            selected.spans.back().second = std::max(selected.spans.back().second, span.second);
        } else {
            selected.spans.push_back(span);
        }
    }
    return selected;
}

std::vector<int> NormalizePageRange(int pageCount, const std::wstring& text, std::wstring* normalizedText) {
    std::vector<int> pages;
    if (pageCount <= 0 || text.empty()) return pages;
    std::vector<std::wstring> accepted;
    // Each item's span, listed page by page only once merged: a text repeating a long range
    // costs memory by its items and the pages it names, not by their product.
    std::vector<std::pair<int, int>> spans;
    ItemNumbers n;
    for (const std::wstring& item : SplitItems(text)) {
        if (!ReadItem(item, false, &n)) continue;
        if (!n.dash) {
            const int v = ToIntSaturated(n.first);
            if (v < 1 || v > pageCount) continue;
            spans.emplace_back(v, v);
            accepted.push_back(item);
            continue;
        }
        if (n.second.empty()) continue;  // an open range is not a custom item
        const int a = ToIntSaturated(n.first);
        const int b = ToIntSaturated(n.second);
        if (a < 1 || a > b || b > pageCount) continue;
        spans.emplace_back(a, b);
        accepted.push_back(a < b ? item : n.first);
    }
    std::sort(spans.begin(), spans.end());
    int64_t next = 1;  // the first page not listed yet
    for (const auto& [first, last] : spans) {
        for (int64_t p = std::max<int64_t>(first, next); p <= last; ++p) pages.push_back(static_cast<int>(p));
        next = std::max<int64_t>(next, static_cast<int64_t>(last) + 1);
    }
    if (normalizedText) {
        normalizedText->clear();
        for (size_t i = 0; i < accepted.size(); ++i) *normalizedText += (i == 0 ? L"" : L",") + accepted[i];
    }
    return pages;
}

void FitSelectionToPageCount(PdfPageSelection& s, int pageCount) {
    s.pageCount = pageCount;
    if (s.selectedCount > pageCount) s.selectedCount = pageCount;
    if (s.selectAll) {
        s.selectedCount = pageCount;
        s.rangeText = L"1-";
    }
    if (s.firstCount > pageCount) s.firstCount = pageCount;
    if (s.selectFirst) s.rangeText = win32::FormatW(L"1-%d", s.firstCount);
    if (s.lastCount > pageCount) s.lastCount = pageCount;
    if (s.selectLast) s.rangeText = win32::FormatW(L"-%d-", s.lastCount);
    if (s.selectOddEven) s.selectedCount = s.oddPages ? (pageCount + 1) / 2 : pageCount / 2;
    if (s.selectCustom && !s.customText.empty()) {
        std::wstring normalized;
        const std::vector<int> pages = NormalizePageRange(pageCount, s.customText, &normalized);
        if (!normalized.empty()) {
            s.rangeText = normalized;
            s.selectedCount = static_cast<int>(pages.size());
        } else {
            s.selectedCount = pageCount;
            s.rangeText = L"1-";
        }
    }
}

PdfPageSelection SharedPageSelection::Copy() {
    std::lock_guard<std::mutex> lock(SharedMutex());
    return SharedRecord();
}

void SharedPageSelection::Assign(const PdfPageSelection& selection) {
    std::lock_guard<std::mutex> lock(SharedMutex());
    SharedRecord() = selection;
}

void SharedPageSelection::ResetForTesting() {
    Assign(PdfPageSelection());
    ApplyPageSelectionToAll() = false;
}

std::atomic<bool>& ApplyPageSelectionToAll() {
    static std::atomic<bool> apply{false};
    return apply;
}

PdfPageSelection EffectivePageSelection(const PdfPageSelection& own) {
    return ApplyPageSelectionToAll() ? SharedPageSelection::Copy() : own;
}
