#pragma once
// Collects every match of a wide regular expression (perl syntax) in a wide text, with all its
// capture groups. Failures set the error text. Not thread-safe: one caller at a time.

#include <string>
#include <vector>

#include "CUniteBase.h"

class CRegEx : public CUniteBase {
public:
    CRegEx() = default;
    ~CRegEx() override = default;

    // One inner vector per match: the whole match, then each group in order (a group that took
    // no part gives an empty text). An empty pattern or subject falls back on the stored one;
    // when that is empty too, false at once with results and error text untouched. False when
    // nothing matched, or with the error text set when the pattern is malformed or too complex
    // (the matches collected before that stay). After an empty match the search moves on by one
    // character, so every search ends.
    bool fetchAll(std::vector<std::vector<std::wstring>>& results, std::wstring pattern, std::wstring subject);

    // The texts fetchAll falls back on when called with an empty pattern or subject.
    void SetPattern(const std::wstring& pattern) { m_pattern = pattern; }
    void SetSubject(const std::wstring& subject) { m_subject = subject; }

private:
    std::wstring m_subject;
    std::wstring m_pattern;
};
