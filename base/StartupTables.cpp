/*
 * Four reference tables are built as function-local statics, so the first call makes each one,
 * even when several threads arrive together, and later calls return the same object. The
 * references stay valid until the program's static objects are destroyed. Three tables are written
 * out in place; the image list is expanded from a compact constant array whose access bits become
 * two flags.
 */
#include "StartupTables.h"

#include <iterator>

namespace {

// Bits to be combined and tested with &, so kBoth (3) passes the test for reading as well as the
// one for writing.
enum Access : unsigned { kNone = 0, kRead = 1, kWrite = 2, kBoth = kRead | kWrite };

// Holds only plain values and a literal's pointer, which lets the array be a compile-time
// constant; the full entries are made on first use.
struct IdSeed {
    int id;
    const wchar_t* ext;
    unsigned access;
};

// The common formats first, then the rest of the enumeration.
constexpr IdSeed kImageIds[] = {
    {32, L"jpg", kBoth},    {33, L"jpeg", kBoth},   {62, L"png", kBoth},    {6, L"bmp", kBoth},
    {80, L"tif", kBoth},    {86, L"webp", kBoth},   {0, L"aai", kBoth},     {1, L"art", kBoth},
    {2, L"arw", kRead},     {3, L"avs", kNone},     {4, L"avif", kRead},    {5, L"bpg", kRead},
    {7, L"brf", kWrite},    {8, L"cals", kNone},    {9, L"cin", kWrite},    {10, L"crw", kRead},
    {11, L"cr2", kRead},    {12, L"cr3", kRead},    {13, L"cur", kRead},    {14, L"dcx", kBoth},
    {15, L"dds", kBoth},    {16, L"dib", kRead},    {17, L"dng", kRead},    {18, L"dpx", kRead},
    {20, L"exr", kBoth},    {21, L"emf", kRead},    {22, L"fax", kRead},    {23, L"fits", kBoth},
    {24, L"flif", kBoth},   {25, L"gif", kBoth},    {26, L"hdr", kBoth},    {27, L"hif", kRead},
    {28, L"hrz", kRead},    {29, L"heic", kRead},   {30, L"ico", kBoth},    {31, L"jfif", kRead},
    {34, L"jng", kBoth},    {35, L"jp2", kWrite},   {36, L"j2c", kBoth},    {37, L"j2k", kBoth},
    {38, L"livp", kRead},   {39, L"mat", kWrite},   {40, L"miff", kBoth},   {41, L"mng", kBoth},
    {42, L"mpc", kBoth},    {43, L"mrw", kRead},    {44, L"mtv", kBoth},    {45, L"nef", kRead},
    {46, L"orf", kRead},    {47, L"otb", kBoth},    {48, L"pam", kBoth},    {50, L"pbm", kWrite},
    {51, L"pcd", kRead},    {52, L"pcds", kRead},   {53, L"pcx", kBoth},    {54, L"pdf", kWrite},
    {91, L"xpm", kBoth},    {55, L"pef", kRead},    {56, L"pes", kRead},    {57, L"pfa", kRead},
    {58, L"pfb", kRead},    {59, L"pgm", kBoth},    {60, L"pict", kBoth},   {61, L"pix", kRead},
    {63, L"png8", kBoth},   {64, L"png24", kBoth},  {65, L"png32", kBoth},  {66, L"png48", kBoth},
    {67, L"png64", kBoth},  {68, L"pnm", kBoth},    {69, L"ppm", kBoth},    {70, L"psb", kBoth},
    {71, L"psd", kBoth},    {72, L"ptif", kBoth},   {73, L"pwp", kRead},    {74, L"rla", kRead},
    {75, L"sct", kRead},    {76, L"sgi", kBoth},    {77, L"sun", kBoth},    {78, L"svg", kBoth},
    {79, L"tga", kBoth},    {81, L"tiff", kBoth},   {82, L"tim", kRead},    {83, L"vicar", kBoth},
    {84, L"viff", kBoth},   {85, L"wbmp", kBoth},   {87, L"wmf", kRead},    {88, L"wpg", kRead},
    {89, L"xbm", kBoth},    {90, L"xcf", kRead},
};

}  // namespace

const std::vector<DpiChoice>& GetDpiChoices() {
    static const std::vector<DpiChoice> table = {
        {-1, L"不调整"},    {72, L"72dpi"},   {96, L"96dpi"},   {150, L"150dpi"},  {200, L"200dpi"},
        {300, L"300dpi"}, {350, L"350dpi"}, {500, L"500dpi"}, {1000, L"1000dpi"},
    };
    return table;
}

const std::vector<ImageFormatEntry>& GetImageExtensionIds() {
    // The lambda is called at once, so the vector can be filled step by step and still end up
    // const. Entries keep the order of the array, which is not the order of the ids: position 0
    // holds id 32. Look an entry up by its id, not by its index.
    static const std::vector<ImageFormatEntry> table = [] {
        std::vector<ImageFormatEntry> out;
        out.reserve(std::size(kImageIds));
        for (const auto& s : kImageIds) {
            // For example brf has access 2, giving not readable but writable. An extension with
            // kNone, such as avs, still gets an entry, with both flags false.
            out.push_back(MakeImageFormatEntry(s.id, s.ext, (s.access & kRead) != 0, (s.access & kWrite) != 0));
        }
        return out;
    }();
    return table;
}

// To compare, shift the number right by 8 * (8 - length) bits: the Fat entry has length 2, so a
// shift by 48 leaves 0x55AA, expected as 0x55 at offset 510 and 0xAA at 511. The zeros below are
// padding and must not be matched. The entry reaching furthest is Ext, at 1080 with 2 bytes, so
// the first 1082 bytes of a file are enough to test every row. Hfs appears three times, so the
// type name is not a unique key.
const std::vector<FileSignature>& GetFileSignatures() {
    static const std::vector<FileSignature> table = {
        {0x2D6C680000000000ULL, 2, 3, L"Lzh"},
        {0x4E54465320202020ULL, 3, 8, L"Ntfs"},
        {0x4E756C6C736F6674ULL, 8, 8, L"Nsis"},
        {0x436F6D7072657373ULL, 16, 8, L"CramFS"},
        {0x7F10DABE00000000ULL, 64, 4, L"VDI"},
        {0x7573746172000000ULL, 257, 5, L"Tar"},
        {0x4546492050415254ULL, 512, 8, L"GPT"},
        {0x55AA000000000000ULL, 510, 2, L"Fat"},
        {0x4244000000000000ULL, 1024, 2, L"Hfs"},
        {0x482B000400000000ULL, 1024, 4, L"Hfs"},
        {0x4858000500000000ULL, 1024, 4, L"Hfs"},
        {0x53EF000000000000ULL, 1080, 2, L"Ext"},
    };
    return table;
}

// The order inside each list carries meaning, so do not sort it: for mp4, 12 is preferred to 27.
// The order of the rows does not matter, as the map sorts by key. Keys match exactly, in lower
// case, and the map is const, so look names up with find; at() throws for an unknown container.
const CodecIdMap& GetVideoCodecMap() {
    static const CodecIdMap table = {
        {"3gp", {4, 27, 12}},
        {"avi", {1, 2, 14, 15, 16, 17, 18, 71, 24, 21, 7, 9, 27, 4, 25, 30, 91, 70}},
        {"f4v", {27, 106, 92}},
        {"flv", {21, 131, 86, 91, 106, 92, 27}},
        {"mkv", {27, 173, 12, 167, 139, 226, 2, 1}},
        {"mov", {7, 22, 23, 1, 2, 12, 4, 27, 173, 24, 29, 43, 217}},
        {"mp4", {12, 27, 173, 1, 2, 7, 70, 116, 163, 167, 226}},
        {"mpegts", {2, 12, 27, 173, 87, 116, 192, 70}},
        {"mpg", {1, 2}},
        {"mxf", {2, 24, 99}},
        {"ogv", {139, 30}},
        {"swf", {7, 21, 92}},
        {"vob", {1, 2}},
        {"webm", {167, 139, 226}},
        {"wmv", {12, 16, 17, 18, 71, 70}},
        {"wtv", {2, 12, 27}},
    };
    return table;
}

// The containers mxf and vob have a video list but no row here, so a name found in the video map
// may be missing from this one.
const CodecIdMap& GetAudioCodecMap() {
    static const CodecIdMap table = {
        {"3gp", {86018, 73728, 73729}},
        {"avi", {86017, 86018, 86019, 86028, 86023, 86024, 86021, 73728, 86016}},
        {"f4v", {86017, 86018}},
        {"flv", {86017, 86018, 86051, 69645}},
        {"mkv", {86016, 86017, 86018, 86019, 86028}},
        {"mov", {86018, 86019, 86032, 73728, 86017, 86016, 86028}},
        {"mp4", {86018, 86017, 86016, 86019}},
        {"mpegts", {86017, 86018, 86019}},
        {"mpg", {86058, 86016, 86017}},
        {"ogv", {86021, 86028, 86076}},
        {"swf", {86017}},
        {"webm", {86021, 86076}},
        {"wmv", {86023, 86024, 86053, 86054}},
        {"wtv", {86058, 86019}},
    };
    return table;
}
