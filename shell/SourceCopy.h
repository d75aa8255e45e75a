#pragma once
// What a mission does when its result is not smaller than the source: the source's exact bytes
// go into the output instead. Any thread; the copy takes as long as the disk needs.

#include <string>

// Overwrites the existing file `output` (as a rule a pending output's write path) with the bytes
// of `source`: it is truncated and written, never removed or made anew, so the file the caller
// made keeps the bytes. False when the copy is not complete (the source is gone, the disk is
// full), with errno saying why; what was written then is the caller's to discard.
bool CopySourceOver(const std::wstring& source, const std::wstring& output);
