#pragma once
// Whether a source is a PDF at all, before Ghostscript sees it: Ghostscript runs any PostScript
// program it is handed, a PDF name or not, and one that never ends would keep a worker busy
// for good. Any thread.

#include <cstddef>
#include <string>

// How far into a file its "%PDF-" may stand: readers accept some bytes before it.
constexpr size_t kPdfSignatureWindow = 1024;

// True when the path names a regular file that holds "%PDF-" within its first
// kPdfSignatureWindow bytes. Opened only through win32::OpenSourceFile, so a FIFO or device
// never blocks.
bool HasPdfSignature(const std::wstring& path);
