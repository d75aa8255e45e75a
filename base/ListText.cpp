/*
 * Formats durations and byte counts for display, and joins and splits lists of texts. The
 * functions keep no state of their own; a negative duration is worded by the installed translator.
 */
#include "ListText.h"

#include <algorithm>
#include <iterator>

#include "IFoundationUi.h"

SStringW FormatDuration(int seconds) {
    if (seconds < 0) return SStringW(FoundationUi().Translate(L"未知", L"text"));
    SStringW text;
    // 3725 seconds gives 01:02:05, and 360000 gives 100:00:00 because hours are not wrapped into
    // days.
    text.Format(L"%.2d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

SStringW FormatFileSize(uint64_t bytes) {
    static constexpr const wchar_t* kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB"};
    constexpr size_t kLastUnit = std::size(kUnits) - 1;
    size_t unit = 0;
    uint64_t remainder = 0;
    while (bytes >= 1024 && unit < kLastUnit) {
        ++unit;
        remainder = bytes & 1023;
        bytes >>= 10;
    }
    // 1536 bytes leave 1 with remainder 512, and 512 / 102 is 5: "1.5 KB". Remainders from 1020 up
    // would give 10, a second digit, hence the cap.
    const int digit = std::min(static_cast<int>(remainder / 102), 9);
    SStringW text;
    text.Format(L"%lld.%d %s", static_cast<long long>(bytes), digit, kUnits[unit]);
    return text;
}

std::wstring JoinStrings(const std::vector<std::wstring>& items, const std::wstring& separator) {
    std::wstring joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += separator;
        joined += items[i];
    }
    return joined;
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator) {
    // An empty separator would match everywhere without moving on.
    if (separator.empty()) return {text};
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        // A search starting at the very end of the text is valid and finds nothing, which yields
        // the last empty piece.
        const size_t match = text.find(separator, start);
        if (match == std::wstring::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, match - start));
        start = match + separator.size();
    }
}
