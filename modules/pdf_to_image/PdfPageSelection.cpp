#include "PdfPageSelection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <regex>

#include "WideFormat.h"

namespace {

const std::wregex& ItemPattern() {
    static const std::wregex pattern(L",?([^,]*),?");
    return pattern;
}
const std::wregex& SpacePattern() {
    static const std::wregex pattern(L"\\s");
    return pattern;
}

// The items of a range text: the text cut at commas, whitespace removed, empty items skipped.
std::vector<std::wstring> SplitItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    auto from = text.cbegin();
    std::wsmatch match;
    while (std::regex_search(from, text.cend(), match, ItemPattern())) {
        std::wstring item = std::regex_replace(match[1].str(), SpacePattern(), L"");
        if (!item.empty()) items.push_back(std::move(item));
        from = match[0].second;
        if (from == text.cend()) break;
    }
    return items;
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
    static const std::wregex single(L"^-?[0-9]+$");
    static const std::wregex range(L"^(\\-?[0-9]+)-(\\-?[0-9]+)$");
    static const std::wregex open(L"^(\\-?[0-9]+)-$");
    std::wsmatch match;
    for (const std::wstring& item : SplitItems(rangeText)) {
        if (std::regex_match(item, single)) {
            pages.push_back(PageOf(ToIntSaturated(item), pageCount));
        } else if (std::regex_match(item, match, range)) {
            AppendRange(pages, PageOf(ToIntSaturated(match[1].str()), pageCount),
                        PageOf(ToIntSaturated(match[2].str()), pageCount));
        } else if (std::regex_match(item, match, open)) {
            AppendRange(pages, PageOf(ToIntSaturated(match[1].str()), pageCount), pageCount);
        }
    }
    return pages;
}

std::vector<int> NormalizePageRange(int pageCount, const std::wstring& text, std::wstring* normalizedText) {
    std::vector<int> pages;
    if (pageCount <= 0 || text.empty()) return pages;
    static const std::wregex single(L"^[0-9]+$");
    static const std::wregex range(L"^([0-9]+)-([0-9]+)$");
    std::vector<std::wstring> accepted;
    std::wsmatch match;
    for (const std::wstring& item : SplitItems(text)) {
        if (std::regex_match(item, single)) {
            const int v = ToIntSaturated(item);
            if (v < 1 || v > pageCount) continue;
            pages.push_back(v);
            accepted.push_back(item);
        } else if (std::regex_match(item, match, range)) {
            const int a = ToIntSaturated(match[1].str());
            const int b = ToIntSaturated(match[2].str());
            if (a < 1 || a > b || b > pageCount) continue;
            AppendRange(pages, a, b);
            accepted.push_back(a < b ? match[1].str() + L"-" + match[2].str() : match[1].str());
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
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
