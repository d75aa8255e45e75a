#pragma once
// The one path separator of the program. Where the Windows design appends or strips '\',
// this code does it with kPathSep.

constexpr wchar_t kPathSep = L'/';
constexpr const wchar_t* kPathSepStr = L"/";
