#pragma once
// Reads and writes command lines of /key=value switches, the form the program uses to start
// its own executables. Switches are looked up lower-cased; values keep their quotes until read.
// Not thread-safe: one caller at a time.

#include <map>
#include <string>

#include "CRegEx.h"
#include "CUniteBase.h"
#include "Utf16Order.h"

class CCmdLineParse : public CUniteBase {
public:
    CCmdLineParse() = default;
    ~CCmdLineParse() override = default;

    // Replaces the switches with those found in `text`; a later switch of the same name wins.
    // False with the error text set when the text holds no /key= part.
    bool Parse(const std::wstring& text);
    // The value of the lower-cased switch without its leading and trailing double quotes;
    // false when the switch is not there.
    bool GetValue(const std::wstring& name, std::wstring& value) const;
    // Stores the switch exactly as given, replacing an earlier value.
    void SetValue(const std::wstring& name, const std::wstring& value);
    // Every switch in order as switch="value", separated by single spaces.
    void GetCmdLine(std::wstring& text) const;

private:
    CRegEx m_regex;
    std::map<std::wstring, std::wstring, Utf16Less> m_switches;
};
