#pragma once
// The settings of the offline online-services: "services.ini" (UTF-16LE INI) in the program's
// data folder. The plug-ins answer from it and the program reads its build settings there. A
// missing file or key gives the caller's default. Read afresh on every call; any thread.

#include <string>

namespace offline_services {

// <application data>/ZoVIRAzovezidEr/services.ini; empty when application data is unknown.
std::wstring SettingsPath();
std::wstring GetString(const wchar_t* section, const wchar_t* key, const std::wstring& def);
// The leading decimal integer of the value (leading blanks, a sign, digits); `def` when missing.
int GetInt(const wchar_t* section, const wchar_t* key, int def);
// True for an integer above 0.
bool GetBool(const wchar_t* section, const wchar_t* key, bool def);

// Appends "<pid> <library> <call>\n" to the file named by [TRACE] File, when it names one:
// one write per line, so processes sharing the file never interleave within a line.
void Trace(const char* library, const std::string& call);

}  // namespace offline_services
