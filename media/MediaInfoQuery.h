#pragma once
// Fallback facts about a media file from libmediainfo ("MediaInfo.dll", opened at run time by the
// prober program, MediaInfoProber): duration and bit rates, each 0 when the library is missing or
// reports nothing, and when a query runs out of its memory or time. Queries may come from several
// threads at once; each blocks its caller until answered.

#include <string>

double QueryMediaInfoDuration(const std::wstring& path);     // seconds
double QueryMediaInfoAudioBitRate(const std::wstring& path);  // kbit/s
int QueryMediaInfoVideoBitRate(const std::wstring& path);     // kbit/s, truncated

// MediaInfo's clock text "hours:minutes:seconds.fraction" in seconds. Each part is read like
// wcstod (leading number, 0 when none); a text without ':' is its number of seconds.
double ParseClockDuration(const std::wstring& text);

// Ends the prober, so the next query starts one that loads the library again (after the test
// pointed "MediaInfo.dll" elsewhere with SetSystemLibraryForTesting).
void ResetMediaInfoLibraryForTesting();
