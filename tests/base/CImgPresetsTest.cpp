/*
 * Checks the shared table of image formats and the lookups and filtered lists taken from it. Ids
 * run from 0 to 91 with gaps, and each entry carries a lower-case extension, its upper-case name
 * and two flags for reading and writing. The tests pin exact counts and ids, so adding, removing
 * or reflagging a format means changing several of them together.
 */
#include "CImgPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

const CImgPresets& Presets() { return CImgPresets::Instance(); }

// Compares the extension exactly, case included.
bool HasExt(const std::vector<ImageFormatEntry>& list, const wchar_t* ext) {
    return std::any_of(list.begin(), list.end(), [&](const ImageFormatEntry& e) { return e.ext == ext; });
}

}  // namespace

TEST(CImgPresetsTest, TableHas83EntriesInAscendingIdOrderWithUpperCaseNames) {
    const auto& table = Presets().GetFormatTable();
    // Ids 0 to 91 make 92 values; the nine skipped ones leave 83.
    ASSERT_EQ(table.size(), 83u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].ext.c_str());
        if (i > 0) {
            // Strictly less, so this rules out duplicate ids as well as wrong order.
            EXPECT_LT(table[i - 1].id, table[i].id);
        }
        // Upper-cased on a copy, which leaves the table's own extension as it is.
        SStringW upper = table[i].ext;
        EXPECT_EQ(table[i].NAME, upper.MakeUpper());
        EXPECT_FALSE(table[i].ext.IsEmpty());
        EXPECT_TRUE(table[i].readable == 0 || table[i].readable == 1);
        EXPECT_TRUE(table[i].writable == 0 || table[i].writable == 1);
    }
    EXPECT_EQ(table.front().id, 0);
    EXPECT_EQ(table.back().id, 91);
}

TEST(CImgPresetsTest, SkippedIdsHaveNoEntry) {
    std::set<int> ids;
    for (const auto& e : Presets().GetFormatTable()) ids.insert(e.id);
    for (int id = 0; id <= 91; ++id) {
        const bool skipped = id == 4 || id == 12 || id == 19 || id == 27 || id == 31 || id == 38 || id == 45 ||
                             id == 49 || id == 54;
        // Tests both directions: a skipped id must be absent and every other id in the range must
        // be present.
        EXPECT_EQ(ids.count(id) == 0, skipped) << id;
    }
}

TEST(CImgPresetsTest, TableIsTheSameOnEveryCall) {
    const auto* first = &Presets().GetFormatTable();
    EXPECT_EQ(&CImgPresets::Instance(), &Presets());
    // Comparing addresses shows that the table is not rebuilt per call, so a reference taken
    // earlier still points at the current one.
    EXPECT_EQ(first, &Presets().GetFormatTable());
    EXPECT_EQ(Presets().GetFormatTable().size(), 83u);
}

TEST(CImgPresetsTest, FindFormat) {
    // An id without an entry yields a placeholder with id 92, empty texts and both flags 0. That
    // id is one past the last real one, so callers can tell it from a hit; gaps, negative ids and
    // ids that are too large all end there.
    const struct {
        int id;
        int wantId;
        const wchar_t* ext;
        const wchar_t* name;
        int readable;
        int writable;
    } kCases[] = {
        {32, 32, L"jpg", L"JPG", 1, 1},
        {6, 6, L"bmp", L"BMP", 1, 1},
        {62, 62, L"png", L"PNG", 1, 1},
        {0, 0, L"aai", L"AAI", 1, 1},
        {91, 91, L"xpm", L"XPM", 1, 1},
        {7, 7, L"brf", L"BRF", 0, 1},      // the only write-only format
        {29, 29, L"heic", L"HEIC", 1, 0},
        {64, 64, L"png24", L"PNG24", 1, 1},
        {54, 92, L"", L"", 0, 0},  // pdf: not offered
        {19, 92, L"", L"", 0, 0},
        {92, 92, L"", L"", 0, 0},
        {200, 92, L"", L"", 0, 0},
        {-1, 92, L"", L"", 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        const ImageFormatEntry e = Presets().FindFormat(c.id);
        EXPECT_EQ(e.id, c.wantId);
        EXPECT_EQ(e.ext, c.ext);
        EXPECT_EQ(e.NAME, c.name);
        EXPECT_EQ(e.readable, c.readable);
        EXPECT_EQ(e.writable, c.writable);
    }
}

TEST(CImgPresetsTest, ReadableFormats) {
    const auto readable = Presets().GetReadableFormats();
    // All 83 entries but brf, which can only be written.
    ASSERT_EQ(readable.size(), 82u);
    EXPECT_EQ(readable.front().ext, L"aai");
    EXPECT_EQ(readable.back().ext, L"xpm");
    EXPECT_FALSE(HasExt(readable, L"brf"));
    for (const auto& e : readable) EXPECT_EQ(e.readable, 1) << e.ext.c_str();
}

TEST(CImgPresetsTest, WritableFormats) {
    const auto writable = Presets().GetWritableFormats();
    EXPECT_EQ(writable.size(), 57u);
    // Formats that can be read but not written must stay out of this list; heic, for example, has
    // flags 1 and 0.
    for (const wchar_t* ext : {L"heic", L"svg", L"xcf", L"arw", L"ico", L"wmf"}) EXPECT_FALSE(HasExt(writable, ext)) << ext;
    for (const wchar_t* ext : {L"jpg", L"png", L"bmp", L"brf", L"webp", L"tiff"}) EXPECT_TRUE(HasExt(writable, ext)) << ext;
    // Filtering keeps the ascending id order of the table.
    for (size_t i = 1; i < writable.size(); ++i) EXPECT_LT(writable[i - 1].id, writable[i].id);
}

// The map is built from the readable formats, so it has the same 82 entries and lacks brf.
TEST(CImgPresetsTest, ReadableFormatMapMapsExtensionToItself) {
    std::map<SStringW, SStringW> map;
    Presets().GetReadableFormatMap(map);
    EXPECT_EQ(map.size(), 82u);
    EXPECT_EQ(map.count(L"heic"), 1u);
    EXPECT_EQ(map.count(L"brf"), 0u);
    EXPECT_EQ(map.count(L"HEIC"), 0u);  // keys are lower case
    for (const auto& [key, value] : map) EXPECT_EQ(key, value);
}
