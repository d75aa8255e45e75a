#include "CCmdLineParse.h"

#include <cwctype>
#include <vector>

namespace {

// A '/' and a name, optional blanks and '='; then a quoted text (shortest, quotes included)
// or a run of non-blanks, possibly empty.
const wchar_t kSwitchPattern[] = LR"((/\S+)\s*=(".+?"|\S*))";

// towlower one UTF-16 unit at a time: characters beyond U+FFFF were surrogate pairs there and
// never changed.
std::wstring LowerSwitch(std::wstring text) {
    for (auto& c : text) {
        if (static_cast<unsigned long>(c) <= 0xFFFF) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

// The value from its first to its last character that is not a double quote.
std::wstring StripQuotes(const std::wstring& value) {
    const size_t first = value.find_first_not_of(L'"');
    if (first == std::wstring::npos) return std::wstring();
    return value.substr(first, value.find_last_not_of(L'"') - first + 1);
}

}  // namespace

bool CCmdLineParse::Parse(const std::wstring& text) {
    m_switches.clear();
    std::vector<std::vector<std::wstring>> matches;
    if (!m_regex.fetchAll(matches, kSwitchPattern, text)) {
        ErrorBuffer().Format(L"Err:无法解析命令行参数\r\n%s", text);
        return false;
    }
    for (const auto& match : matches) {
        if (match.size() != 3) {
            ErrorBuffer().Format(L"Err:参数有异常\r\n%s", match.empty() ? std::wstring() : match[0]);
            return false;
        }
        m_switches[LowerSwitch(match[1])] = match[2];
    }
    return true;
}

bool CCmdLineParse::GetValue(const std::wstring& name, std::wstring& value) const {
    const auto it = m_switches.find(LowerSwitch(name));
    if (it == m_switches.end()) return false;
    value = StripQuotes(it->second);
    return true;
}

void CCmdLineParse::SetValue(const std::wstring& name, const std::wstring& value) { m_switches[name] = value; }

void CCmdLineParse::GetCmdLine(std::wstring& text) const {
    text.clear();
    for (const auto& [name, value] : m_switches) {
        if (!text.empty()) text += L' ';
        text += name + L"=\"" + StripQuotes(value) + L'"';
    }
}
