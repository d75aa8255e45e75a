/*
 * Derives extension tests and file-dialog type lists from two constant tables. For video, the
 * patterns of the rows flagged for a direction are cut into bare extensions and put into one trie
 * per direction, where the path tests look up a file's extension. BuildFormatFilter skips the
 * tries and works on whichever rows it is given, handing out pointers rather than copies. The PDF
 * test is a plain comparison and uses neither table.
 */
#include "VideoFormats.h"

#include <string_view>

#include "AsciiCase.h"
#include "PathParts.h"

namespace {

// Each row here is an input, so `output` is the flag that tells rows apart. Patterns must be
// joined without blanks: AppendExtensions drops exactly two characters from each piece, so a
// leading blank would leave the dot in the extension. "*.m4v" stands in two rows and is therefore
// inserted into each trie twice.
constexpr VideoFormatRow kVideoFormats[] = {
    {L"*.mp4", L"video/mp4", L"MPEG-4 File (*.mp4)", true, true},
    {L"*.avi", L"video/x-msvideo", L"Audio Video Interleaved File (*.avi)", true, true},
    {L"*.mkv", L"video/x-matroska", L"MKV file format File (*.mkv)", true, true},
    {L"*.wmv", L"video/x-ms-wmv", L"Windows Media File (*.wmv)", true, false},
    {L"*.flv", L"video/x-flv", L"Flash Video File (*.flv)", true, true},
    {L"*.f4v", L"video/x-f4v", L"Flash Video File (*.f4v)", true, true},
    {L"*.swf", L"application/x-shockwave-flash", L"Shock wave flash (*.swf)", true, false},
    {L"*.ogv", L"video/ogg", L"Ogg Video File (*.ogv)", true, false},
    {L"*.mov", L"video/quicktime", L"QuickTime File (*.mov)", true, true},
    {L"*.m4v", L"video/x-m4v", L"M4v File (*.m4v)", true, true},
    {L"*.asf", L"video/x-ms-asf", L"Microsoft Advanced Systems Format (ASF) File (*.asf)", true, false},
    {L"*.vob", L"video/x-ms-vob", L"Video Object File (*.vob)", true, false},
    {L"*.mxf", L"application/mxf", L"Material eXchange Format (*.mxf)", true, false},
    {L"*.webm", L"video/webm", L"Open Web Media Project - Video File (*.webm)", true, false},
    {L"*.mpg;*.mpeg;*.ps", L"video/mpeg", L"MPEG program stream File(*.mpg,*.mpeg,*.ps)", true, false},
    {L"*.wtv", L"video/wtv", L"Windows Recorded TV Show File (*.wtv)", true, true},
    {L"*.m2ts;*.m2t;*.mts;*.ts", L"video/wtv", L"MPEG-2 Transport Stream File(*.ts,*.mts,*.m2t,*.m2ts)", true, true},
    {L"*.3gp;*.3gpp", L"video/3gp", L"3GPP file format(*.3gp,*.3gpp)", true, true},
    {L"*.dv", L"video/x-dv", L"Digital Video Format File (*.dv)", true, false},
    {L"*.rmvb", L"application/vnd.rn-realmedia", L"RealMedia VBR File (*.rmvb)", true, false},
    {L"*.rm", L"application/vnd.rn-realmedia", L"RealMedia File (*.rm)", true, false},
    {L"*.m2v", L"video/mpeg", L"raw MPEG-2 video File (*.m2v)", true, false},
    {L"*.m4v;*.m4b", L"video/mp4", L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)", true, true},
};

// These rows do not feed the extension tries; GetImageFormatTable hands them out.
constexpr VideoFormatRow kImageFormats[] = {
    {L"*.jpg;*.jpeg", L"image/jpeg", L"JPEG Files(*.jpg,*.jpeg)", true, true},
    {L"*.png", L"image/png", L"PNG Files(*.png)", true, true},
    {L"*.bmp", L"image/bmp", L"BMP Files(*.bmp)", true, true},
    {L"*.gif", L"image/gif", L"GIF Files(*.gif)", true, false},
    {L"*.tif;*.tiff", L"image/tiff", L"TIFF Files(*.tif,*.tiff)", true, false},
};

// Appends each "*.ext" piece of `patterns` without its "*.".
void AppendExtensions(std::wstring_view patterns, std::vector<std::wstring>& out) {
    // For "*.3gp;*.3gpp" the first cut is at index 5 and yields "3gp". No semicolon is found in
    // the rest, so substr takes all of it, "3gpp" is added and the loop ends.
    while (!patterns.empty()) {
        const size_t semi = patterns.find(L';');
        const std::wstring_view piece = patterns.substr(0, semi);
        // A piece of two characters or fewer has nothing after "*.", so it adds no extension.
        if (piece.size() > 2) out.emplace_back(piece.substr(2));
        if (semi == std::wstring_view::npos) break;
        patterns.remove_prefix(semi + 1);
    }
}

ExtensionTrie MakeVideoTrie(bool input) {
    // Folding case lets "MP4" match the lower-case patterns of the table.
    ExtensionTrie trie(ExtensionTrie::kFoldCase);
    for (const auto& ext : GetVideoExtensions(input)) trie.Insert(ext);
    return trie;
}

}  // namespace

std::span<const VideoFormatRow> GetVideoFormatTable() { return kVideoFormats; }

std::span<const VideoFormatRow> GetImageFormatTable() { return kImageFormats; }

std::vector<std::wstring> GetVideoExtensions(bool input) {
    std::vector<std::wstring> out;
    for (const auto& row : kVideoFormats) {
        if (input ? row.input : row.output) AppendExtensions(row.patterns, out);
    }
    return out;
}

const ExtensionTrie& GetVideoExtensionTrie(bool input) {
    // Filled inside the statics' one-time initialisation and only read afterwards.
    if (input) {
        // Each direction has its own static, so asking for one does not build the other.
        static const ExtensionTrie inputTrie = MakeVideoTrie(true);
        return inputTrie;
    }
    static const ExtensionTrie outputTrie = MakeVideoTrie(false);
    return outputTrie;
}

bool IsVideoInputExtension(const std::wstring& path) { return GetVideoExtensionTrie(true).Contains(GetFileExtStd(path)); }

// Narrower than the input test: a .wmv file passes there and fails here, because its row has
// `output` false.
bool IsVideoOutputExtension(const std::wstring& path) {
    return GetVideoExtensionTrie(false).Contains(GetFileExtStd(path));
}

bool IsPdfExtension(const std::wstring& path) { return AsciiLower(GetFileExtStd(path)) == L"pdf"; }

std::vector<COMDLG_FILTERSPEC>& BuildFormatFilter(std::vector<COMDLG_FILTERSPEC>& filters, const VideoFormatRow* rows,
                                                  int rowCount, std::wstring& allPatterns, std::wstring& allLabel) {
    filters.clear();
    allPatterns.clear();
    // Null `rows` or a count of zero or less gives an empty table. The list then holds a single
    // entry, with empty patterns and the label "All Supported Formats File ()".
    const std::span<const VideoFormatRow> table(rows, rows && rowCount > 0 ? static_cast<size_t>(rowCount) : 0);
    for (const auto& row : table) {
        // The same condition picks the single entries below, so the combined entry covers exactly
        // the rows that are listed.
        if (!row.input) continue;
        // The semicolon goes between rows only, so the first two image rows give
        // "*.jpg;*.jpeg;*.png".
        if (!allPatterns.empty()) allPatterns += L';';
        allPatterns += row.patterns;
    }
    allLabel = L"All Supported Formats File (" + allPatterns + L")";
    // Both strings are final now, so their buffers stay put while the vector points at them.
    filters.push_back({allLabel.c_str(), allPatterns.c_str()});
    for (const auto& row : table) {
        // Only the two pointers of a row are stored. The image table has five input rows and so
        // yields six entries with the combined one.
        if (row.input) filters.push_back({row.description, row.patterns});
    }
    return filters;
}
