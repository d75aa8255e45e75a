#pragma once
// Debugger trace lines of the HTTP client. The program keeps no log file: these lines go to
// OutputDebugStringW only.

#include <string>

class CDebugStr {
public:
    virtual ~CDebugStr() = default;
    virtual void Enable() { m_enabled = true; }
    bool IsEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

// "Type:%d,%s" of a libcurl trace type and its text.
std::wstring FormatCurlTraceLine(int type, const std::wstring& text);
// One line: the local date and time to the millisecond, a blank and the type part.
void PrintCurlTrace(int type, const std::wstring& text);
