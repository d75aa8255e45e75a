#pragma once
// System queries several parts share: the system's name for the crash report, the
// all-users application-data folder, the program's own path and separator normalisation.

#include <string>

struct OSVERSIONINFOEXW;

// The running system as uname gives it, "<sysname> <release> <machine>" ("Linux 6.1.0-18-amd64
// x86_64"); "unknown" when uname fails.
std::wstring GetOsName();
// The name table itself, for a version record and a processor architecture.
std::wstring OsNameFromVersion(const OSVERSIONINFOEXW& version, unsigned short architecture);
// Fills the process-wide version record once; true when the version query succeeded.
bool QueryRtlVersion();
// The all-users application-data folder ending in a separator; empty when it is unknown.
std::wstring GetProgramDataDir();
// The running executable's full path; false (out unchanged) when it cannot be read.
bool GetProgramFilePath(std::wstring& out);
// Makes every separator the native one. Paths here already use '/', and '\' is an ordinary
// character in Linux names, so nothing changes; kept so callers normalise in one place.
void ToBackslashes(std::wstring& path);
