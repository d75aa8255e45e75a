/*
 * Runs a search loop over the subject and stores the groups of each match as wide texts. fetchAll
 * settles which pattern and subject apply, clears the results, lets CollectMatches fill them, and
 * turns the boost exceptions it catches into the error text.
 */
#include "CRegEx.h"

#include <boost/exception/exception.hpp>
#include <boost/regex.hpp>
#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include "TextConvert.h"

namespace {

using Results = std::vector<std::vector<std::wstring>>;

void CollectMatches(Results& results, const std::wstring& pattern, const std::wstring& subject) {
    const boost::wregex expression(pattern, boost::regex_constants::perl);
    auto start = subject.cbegin();
    const auto end = subject.cend();
    boost::wsmatch match;
    // Each search treats its start as the start of the text, for anchors and word boundaries.
    while (boost::regex_search(start, end, match, expression)) {
        std::vector<std::wstring> groups;
        groups.reserve(match.size());
        // Unused groups keep their slot: "(a)|(b)" on "b" gives "b", "", "b".
        for (size_t i = 0; i < match.size(); ++i) groups.push_back(match[i].matched ? match[i].str() : std::wstring());
        results.push_back(std::move(groups));
        start = match[0].second;
        if (match[0].length() != 0) continue;
        // An empty match leaves start where it was, so it must be moved by hand. "a*" on "ba"
        // gives "" at 0, "a" at 1, then "" at the end, where the loop stops.
        if (start == end) break;
        ++start;
    }
}

}  // namespace

bool CRegEx::fetchAll(Results& results, std::wstring pattern, std::wstring subject) {
    if ((pattern.empty() && m_pattern.empty()) || (subject.empty() && m_subject.empty())) return false;
    if (pattern.empty()) pattern = m_pattern;
    if (subject.empty()) subject = m_subject;
    results.clear();
    try {
        CollectMatches(results, pattern, subject);
    } catch (const boost::regex_error& e) {
        ErrorBuffer().Format(L"fetch boost::bad_expression %s", ExceptionToWide(e));
        return false;
    } catch (const boost::bad_weak_ptr& e) {
        ErrorBuffer().Format(L"fetch boost::bad_weak_ptr %s", ExceptionToWide(e));
        return false;
    } catch (const boost::exception&) {
        ErrorBuffer().Format(L"boost::exception %s", __PRETTY_FUNCTION__);
        return false;
    }
    return !results.empty();
}
