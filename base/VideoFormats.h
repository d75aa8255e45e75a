#pragma once
// The static format tables of the video and image-to-PDF pages, the extension tests built on
// them, and the file-dialog type lists. The tables are constant and the tries are filled in
// their one-time initialisation, so every function here may run on any thread.

#include <span>
#include <string>
#include <vector>

#include "ExtensionTrie.h"
#include "FileDialogTypes.h"

// One row of a format table.
struct VideoFormatRow {
    const wchar_t* patterns;     // "*.ext" pieces joined by ";" without blanks
    const wchar_t* mimeType;
    const wchar_t* description;  // the line of the file dialog's type list
    bool input;                  // accepted as a source
    bool output;                 // may be written
};

// The 23 video formats, in the order of the file dialog.
std::span<const VideoFormatRow> GetVideoFormatTable();
// The 5 image formats of the image-to-PDF page's file dialog.
std::span<const VideoFormatRow> GetImageFormatTable();

// Extensions without "*." of the input rows (input true) or output rows (input false), in table
// and pattern order; an extension in two rows stands twice.
std::vector<std::wstring> GetVideoExtensions(bool input);

// Whether the extension of the path's last component is a video source, resp. output, format,
// compared without regard to case. A path without extension gives false.
bool IsVideoInputExtension(const std::wstring& path);
bool IsVideoOutputExtension(const std::wstring& path);
// The case-folded trie behind IsVideoInputExtension (input true) or IsVideoOutputExtension.
const ExtensionTrie& GetVideoExtensionTrie(bool input);
// Whether the last component's extension is "pdf" in any case.
bool IsPdfExtension(const std::wstring& path);

// Fills `filters` (cleared first) with {"All Supported Formats File (...)", all input patterns}
// and then {description, patterns} of each input row. The pairs point into `rows`,
// `allPatterns` and `allLabel`, which must outlive the vector and stay unchanged.
std::vector<COMDLG_FILTERSPEC>& BuildFormatFilter(std::vector<COMDLG_FILTERSPEC>& filters, const VideoFormatRow* rows,
                                                  int rowCount, std::wstring& allPatterns, std::wstring& allLabel);
