#pragma once
// Fallback facts about a media file from libmediainfo ("MediaInfo.dll", opened at run time):
// duration and bit rates, each 0 when the library is missing or reports nothing, and when a
// query runs out of its memory or time (each runs in a child process, BoundedChild). The library is
// loaded once per process, on the first query from any thread; queries run on their caller's
// thread and may come from several threads at once.

#include <string>

double QueryMediaInfoDuration(const std::wstring& path);     // seconds
double QueryMediaInfoAudioBitRate(const std::wstring& path);  // kbit/s
int QueryMediaInfoVideoBitRate(const std::wstring& path);     // kbit/s, truncated

// MediaInfo's clock text "hours:minutes:seconds.fraction" in seconds. Each part is read like
// wcstod (leading number, 0 when none); a text without ':' is its number of seconds.
double ParseClockDuration(const std::wstring& text);

// Forgets the loaded library, so the next query loads it again (after the test pointed
// "MediaInfo.dll" elsewhere with SetSystemLibraryForTesting). No query may be running.
void ResetMediaInfoLibraryForTesting();
