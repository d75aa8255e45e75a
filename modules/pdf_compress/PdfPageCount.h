#pragma once
// The page count of a PDF file through Ghostscript's PDF interpreter. Safe on any thread: each
// call runs its own Ghostscript worker.

#include <string>

// The number of pages; 0 on any failure (missing, unreadable, encrypted or non-PDF file, or
// anything but a regular file, which is never opened in a way that blocks).
int GetPdfPageCount(const std::wstring& path);

// The count in the output of the counting program: the decimal number at the start of the last
// complete line (after the last line feed but one, or the start of the text), leading blanks
// skipped; 0 without a complete line or a leading digit.
int PageCountFromOutput(const std::string& text);
