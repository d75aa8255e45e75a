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

// The same, and Ghostscript's own tool would read the file as a PDF rather than run it as
// PostScript: after the leading bytes up to the space neither "%!" nor "%%" comes first,
// "%PDF-" stands within the next 1,023 bytes, and no "%!PS" before it.
bool HasGhostscriptPdfHead(const std::wstring& path);
