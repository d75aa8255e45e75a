/*
 * Holds the image formats the program knows, with their read and write flags, and the titles of
 * the compression levels and modes. The constant seeds become full entries once, in the
 * constructor of the single instance. After that the methods only search or filter that table: the
 * filters return copies in table order, while GetFormatTable gives a reference to the table
 * itself.
 */
#include "CImgPresets.h"

#include <iterator>

#include "AsciiCase.h"
#include "IFoundationUi.h"

namespace {

// A plain constant row; the strings of the full entry are made from it at run time. The id is not
// the row's position: bmp has id 6 but stands at index 5.
struct FormatSeed {
    int id;
    const wchar_t* ext;
    bool readable;
    bool writable;
};

// Ids follow the image code's alphabetical enumeration; gaps are formats not offered here.
constexpr FormatSeed kFormats[] = {
    {0, L"aai", true, true},     {1, L"art", true, true},     {2, L"arw", true, false},
    {3, L"avs", true, false},    {5, L"bpg", true, false},    {6, L"bmp", true, true},
    {7, L"brf", false, true},    {8, L"cals", true, false},   {9, L"cin", true, true},
    {10, L"crw", true, false},   {11, L"cr2", true, false},   {13, L"cur", true, false},
    {14, L"dcx", true, true},    {15, L"dds", true, true},    {16, L"dib", true, true},
    {17, L"dng", true, false},   {18, L"dpx", true, true},    {20, L"exr", true, true},
    {21, L"emf", true, false},   {22, L"fax", true, true},    {23, L"fits", true, true},
    {24, L"flif", true, true},   {25, L"gif", true, true},    {26, L"hdr", true, true},
    {28, L"hrz", true, true},    {29, L"heic", true, false},  {30, L"ico", true, false},
    {32, L"jpg", true, true},    {33, L"jpeg", true, true},   {34, L"jng", true, true},
    {35, L"jp2", true, true},    {36, L"j2c", true, true},    {37, L"j2k", true, true},
    {39, L"mat", true, true},    {40, L"miff", true, true},   {41, L"mng", true, true},
    {42, L"mpc", true, true},    {43, L"mrw", true, false},   {44, L"mtv", true, true},
    {46, L"orf", true, false},   {47, L"otb", true, true},    {48, L"pam", true, true},
    {50, L"pbm", true, true},    {51, L"pcd", true, true},    {52, L"pcds", true, true},
    {53, L"pcx", true, true},    {55, L"pef", true, false},   {56, L"pes", true, false},
    {57, L"pfa", true, false},   {58, L"pfb", true, false},   {59, L"pgm", true, true},
    {60, L"pict", true, true},   {61, L"pix", true, false},   {62, L"png", true, true},
    {63, L"png8", true, true},   {64, L"png24", true, true},  {65, L"png32", true, true},
    {66, L"png48", true, true},  {67, L"png64", true, true},  {68, L"pnm", true, true},
    {69, L"ppm", true, true},    {70, L"psb", true, true},    {71, L"psd", true, true},
    {72, L"ptif", true, true},   {73, L"pwp", true, false},   {74, L"rla", true, false},
    {75, L"sct", true, false},   {76, L"sgi", true, true},    {77, L"sun", true, true},
    {78, L"svg", true, false},   {79, L"tga", true, true},    {80, L"tif", true, true},
    {81, L"tiff", true, true},   {82, L"tim", true, false},   {83, L"vicar", true, true},
    {84, L"viff", true, true},   {85, L"wbmp", true, true},   {86, L"webp", true, true},
    {87, L"wmf", true, false},   {88, L"wpg", true, false},   {89, L"xbm", true, true},
    {90, L"xcf", true, false},   {91, L"xpm", true, true},
};

}  // namespace

// Derives the upper-case name and turns the flags into 1 or 0: id 2 with "arw", true, false gives
// "ARW", readable 1, writable 0.
ImageFormatEntry MakeImageFormatEntry(int id, const wchar_t* ext, bool readable, bool writable) {
    ImageFormatEntry entry;
    entry.id = id;
    entry.ext = ext;
    entry.NAME = AsciiUpper(ext);
    entry.readable = readable ? 1 : 0;
    entry.writable = writable ? 1 : 0;
    return entry;
}

CImgPresets& CImgPresets::Instance() {
    // Built at the first call, with other threads waiting until it is done. The constructor asks
    // FoundationUi for a translation, so that must be usable by then.
    static CImgPresets instance;
    return instance;
}

CImgPresets::CImgPresets()
    : levelTitles{{0, SStringW(FoundationUi().Translate(L"普通压缩", L"text"))}, {1, L"极限压缩"}, {2, L"保证画质"}},
      modeTitles{{0, L"快速压缩"}, {1, L"按比例压缩"}, {2, L"指定像素(报考专用)"}, {3, L"指定大小(报考专用)"}} {
    // The final size is known, so the entries are never moved while the table fills.
    m_formatTable.reserve(std::size(kFormats));
    for (const auto& f : kFormats) m_formatTable.push_back(MakeImageFormatEntry(f.id, f.ext, f.readable, f.writable));
}

const std::vector<ImageFormatEntry>& CImgPresets::GetFormatTable() const { return m_formatTable; }

// Searches by id because the ids have gaps and cannot serve as indexes. Id 4 is in no row, so it
// yields an entry whose id is kNoFormatId; callers have to test for that, as nothing else signals
// a miss.
ImageFormatEntry CImgPresets::FindFormat(int id) const {
    for (const auto& entry : m_formatTable) {
        if (entry.id == id) return entry;
    }
    ImageFormatEntry missing;
    missing.id = kNoFormatId;
    return missing;
}

std::vector<ImageFormatEntry> CImgPresets::GetReadableFormats() const {
    std::vector<ImageFormatEntry> out;
    for (const auto& entry : m_formatTable) {
        if (entry.readable) out.push_back(entry);
    }
    return out;
}

// Not a subset of the readable formats: brf can be written but not read, and avs the other way
// round.
std::vector<ImageFormatEntry> CImgPresets::GetWritableFormats() const {
    std::vector<ImageFormatEntry> out;
    for (const auto& entry : m_formatTable) {
        if (entry.writable) out.push_back(entry);
    }
    return out;
}

// Adds to `out` without emptying it, and emplace leaves a key that is already there with its old
// value. The extension serves as both key and value, and the map orders the formats by key, not by
// id.
void CImgPresets::GetReadableFormatMap(std::map<SStringW, SStringW>& out) const {
    for (const auto& entry : m_formatTable) {
        if (entry.readable) out.emplace(entry.ext, entry.ext);
    }
}
