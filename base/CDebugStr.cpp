/*
 * Builds a trace line from the local time, a type number and a text, and sends it out in one call.
 */
#include "CDebugStr.h"

#include "DebugOutput.h"
#include "TextConvert.h"

std::wstring FormatCurlTraceLine(int type, const std::wstring& text) {
    return win32::FormatW(L"Type:%d,%s", type, text);
}

void PrintCurlTrace(int type, const std::wstring& text) {
    const std::wstring line =
        FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + L" " + FormatCurlTraceLine(type, text);
    OutputDebugStringW(line.c_str());
}
