#pragma once
// Cutting paths into folder, name, title and extension, and the size of the file a path names.
// Separators are kPathSep. The SStringW flavour and the std::wstring flavour differ on purpose:
// each keeps the rule its callers were written against (see the notes per function).

#include <cstdint>
#include <string>

#include "SString.h"

// The name after the last separator with everything from its last '.' removed; empty when the
// path holds no separator ("report.pdf" alone has no title here).
SStringW GetFileTitle(SStringW path);
// The text after the last '.' anywhere in the path, so a dotted folder name counts
// ("/old.files/readme" gives "files/readme"); empty when there is no '.'.
SStringW GetFileExt(SStringW path);
// Size of the entry the path names (a folder has size 0); 0 when nothing is there.
uint64_t GetFileSizeByPath(SStringW path);

// These look only at the last component, as the shell's path functions do.
// The extension of the last component without its dot; empty when it has none.
std::wstring GetFileExtStd(std::wstring path);
// The last component without its extension; a component without extension comes back whole.
std::wstring GetFileTitleStd(std::wstring path);
// The path up to the start of its last component, with the separator before it.
std::wstring GetDirOfPathStd(std::wstring path);
// The text before the last separator; the whole text when there is none.
std::wstring GetParentPath(const std::wstring& path);
