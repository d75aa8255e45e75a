#pragma once
// What a mission does when its result is not smaller than the source: the source's exact bytes
// go under the output name instead. Any thread; the copy takes as long as the disk needs.

#include <string>

// Overwrites `output` with the bytes of `source`; false, with `output` removed, when the copy is
// not complete (the source is gone, the disk is full), with errno saying why.
bool CopySourceOver(const std::wstring& source, const std::wstring& output);
