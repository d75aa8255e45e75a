#pragma once
// Short texts of the file lists (durations, sizes) and joining and splitting lists of texts.

#include <cstdint>
#include <string>
#include <vector>

#include "SString.h"

// "hh:mm:ss" with at least two digits each and no upper limit on the hours; a negative count
// gives the translation of "未知".
SStringW FormatDuration(int seconds);
// "%lld.%d %s": the count divided by 1024 while it is at least 1024 and a larger unit remains
// (B, KB, MB, GB, TB), one decimal digit from the last remainder / 102, at most 9.
SStringW FormatFileSize(uint64_t bytes);

// The items with the separator between neighbours; empty for no items.
std::wstring JoinStrings(const std::vector<std::wstring>& items, const std::wstring& separator);
// Every piece between separators, empty pieces included, and always the piece after the last
// separator: "a;" gives "a" and "", an empty text one empty piece. An empty separator gives
// the whole text as the one piece.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator);
