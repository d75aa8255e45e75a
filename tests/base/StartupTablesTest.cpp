/*
 * Compares the constant tables for DPI choices, image formats, file signatures and codec ids with
 * values written out here, so a changed, lost or reordered row fails a test. Two tests check a
 * table against another source instead: the image ids against the format table of CImgPresets, and
 * the codec ids against the descriptors of the linked libavcodec. The tests need no setup and
 * share no state.
 */
#include "StartupTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CImgPresets.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

std::set<std::wstring> Exts(std::initializer_list<const wchar_t*> list) {
    std::set<std::wstring> out;
    for (const wchar_t* e : list) out.insert(e);
    return out;
}

// The expected bytes of a signature: its first `length` bytes, most significant first.
std::vector<unsigned> SignatureBytes(const FileSignature& s) {
    std::vector<unsigned> out;
    // The signature is left-aligned in 64 bits, so byte i sits 56 - 8 * i bits up. For 55 AA the
    // shifts are 56 and 48. The length must not exceed 8, because i = 8 would wrap the unsigned
    // shift count.
    for (uint32_t i = 0; i < s.length; ++i) out.push_back(static_cast<unsigned>((s.signature >> (56 - 8 * i)) & 0xFF));
    return out;
}

}  // namespace

TEST(StartupTablesTest, DpiChoices) {
    const auto& dpi = GetDpiChoices();
    const struct {
        int dpi;
        const wchar_t* label;
    } kWant[] = {{-1, L"不调整"},  {72, L"72dpi"},   {96, L"96dpi"},   {150, L"150dpi"}, {200, L"200dpi"},
                 {300, L"300dpi"}, {350, L"350dpi"}, {500, L"500dpi"}, {1000, L"1000dpi"}};
    // Stops the test on a size mismatch, as the loop below indexes both tables with one counter.
    ASSERT_EQ(dpi.size(), std::size(kWant));
    for (size_t i = 0; i < dpi.size(); ++i) {
        EXPECT_EQ(dpi[i].dpi, kWant[i].dpi);
        EXPECT_EQ(dpi[i].label, kWant[i].label);
    }
}

TEST(StartupTablesTest, ImageIdsCoverTheEnumerationButTwoGaps) {
    const auto& ids = GetImageExtensionIds();
    ASSERT_EQ(ids.size(), 90u);
    std::set<int> seen;
    std::set<std::wstring> exts;
    for (const auto& e : ids) {
        EXPECT_TRUE(seen.insert(e.id).second) << "id twice: " << e.id;
        EXPECT_TRUE(exts.insert(e.ext.str()).second) << "ext twice";
        // MakeUpper changes the string in place, so it works on a copy of the table's entry.
        SStringW upper = e.ext;
        EXPECT_EQ(e.NAME, upper.MakeUpper());
    }
    // The 90 ids are distinct, and 0 to 91 without 19 and 49 is also 90 values, so passing this
    // loop also proves that no id lies outside that range.
    for (int id = 0; id <= 91; ++id) EXPECT_EQ(seen.count(id) == 0, id == 19 || id == 49) << id;
    // The common formats lead.
    const wchar_t* kLead[] = {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"webp", L"aai"};
    for (size_t i = 0; i < std::size(kLead); ++i) EXPECT_EQ(ids[i].ext, kLead[i]);
    EXPECT_EQ(ids.back().ext, L"xcf");
    EXPECT_EQ(ids[56].ext, L"xpm");  // right after pdf
    EXPECT_EQ(ids[55].ext, L"pdf");
}

TEST(StartupTablesTest, ImageIdAccessFlags) {
    // The three lists name the exceptions: 34 extensions that can only be read, 6 that can only be
    // written and 2 that can be neither. An extension in none of them must have both flags set.
    const auto readOnly = Exts({L"arw", L"avif", L"bpg", L"crw", L"cr2", L"cr3", L"cur", L"dib", L"dng", L"dpx", L"emf", L"fax",
                               L"hif", L"hrz", L"heic", L"jfif", L"livp", L"mrw", L"nef", L"orf", L"pcd", L"pcds", L"pef",
                               L"pes", L"pfa", L"pfb", L"pix", L"pwp", L"rla", L"sct", L"tim", L"wmf", L"wpg", L"xcf"});
    const auto writeOnly = Exts({L"brf", L"cin", L"jp2", L"mat", L"pbm", L"pdf"});
    const auto neither = Exts({L"avs", L"cals"});
    int both = 0;
    for (const auto& e : GetImageExtensionIds()) {
        const std::wstring ext = e.ext.str();
        SCOPED_TRACE(e.ext.c_str());
        const bool r = readOnly.count(ext) == 0 && writeOnly.count(ext) == 0 && neither.count(ext) == 0;
        if (r) ++both;
        EXPECT_EQ(e.readable, r || readOnly.count(ext) ? 1 : 0);
        EXPECT_EQ(e.writable, r || writeOnly.count(ext) ? 1 : 0);
    }
    // 90 rows less 34, 6 and 2 leave 48. The total also catches a listed extension that is absent
    // from the table, which the loop would not visit.
    EXPECT_EQ(both, 48);
}

// Where both image tables know an id, they must name the same extension. Their access flags
// differ on purpose: the format table holds what the engine offers, this one reference data.
TEST(StartupTablesTest, ImageIdsAgreeWithFormatTableOnExtensions) {
    int shared = 0;
    for (const auto& e : GetImageExtensionIds()) {
        const ImageFormatEntry f = CImgPresets::Instance().FindFormat(e.id);
        // An id the format table does not know comes back as an entry with kNoFormatId. With 83
        // shared ids, 7 of the 90 are skipped here.
        if (f.id == CImgPresets::kNoFormatId) continue;
        ++shared;
        EXPECT_EQ(f.ext, e.ext) << "id " << e.id;
        EXPECT_EQ(f.NAME, e.NAME) << "id " << e.id;
    }
    EXPECT_EQ(shared, 83);  // every format-table entry has its identifier
}

TEST(StartupTablesTest, FileSignatures) {
    // Rows are compared by position, so the order of the table counts. A type may take several
    // rows: Hfs has three at offset 1024, one for each signature it can start with.
    const struct {
        const wchar_t* type;
        uint64_t offset;
        std::vector<unsigned> bytes;
    } kWant[] = {
        {L"Lzh", 2, {0x2D, 0x6C, 0x68}},
        {L"Ntfs", 3, {0x4E, 0x54, 0x46, 0x53, 0x20, 0x20, 0x20, 0x20}},
        {L"Nsis", 8, {0x4E, 0x75, 0x6C, 0x6C, 0x73, 0x6F, 0x66, 0x74}},
        {L"CramFS", 16, {0x43, 0x6F, 0x6D, 0x70, 0x72, 0x65, 0x73, 0x73}},
        {L"VDI", 64, {0x7F, 0x10, 0xDA, 0xBE}},
        {L"Tar", 257, {0x75, 0x73, 0x74, 0x61, 0x72}},
        {L"GPT", 512, {0x45, 0x46, 0x49, 0x20, 0x50, 0x41, 0x52, 0x54}},
        {L"Fat", 510, {0x55, 0xAA}},
        {L"Hfs", 1024, {0x42, 0x44}},
        {L"Hfs", 1024, {0x48, 0x2B, 0x00, 0x04}},
        {L"Hfs", 1024, {0x48, 0x58, 0x00, 0x05}},
        {L"Ext", 1080, {0x53, 0xEF}},
    };
    const auto& sigs = GetFileSignatures();
    ASSERT_EQ(sigs.size(), std::size(kWant));
    for (size_t i = 0; i < sigs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sigs[i].typeName, kWant[i].type);
        EXPECT_EQ(sigs[i].offset, kWant[i].offset);
        EXPECT_EQ(sigs[i].length, kWant[i].bytes.size());
        EXPECT_EQ(SignatureBytes(sigs[i]), kWant[i].bytes);
        // Nothing stands beyond the signature's length.
        if (sigs[i].length < 8) {
            // For Tar, with length 5, the shift by 40 pushes out the five used bytes and leaves
            // the low 24 bits, which must be zero. Signatures of eight bytes are kept out because
            // shifting a 64-bit value by 64 is undefined.
            EXPECT_EQ(sigs[i].signature << (8 * sigs[i].length), 0u);
        }
    }
}

TEST(StartupTablesTest, CodecMapKeysAndOrder) {
    const auto& video = GetVideoCodecMap();
    const auto& audio = GetAudioCodecMap();
    EXPECT_EQ(video.size(), 16u);
    EXPECT_EQ(audio.size(), 14u);
    EXPECT_EQ(audio.count("mxf"), 0u);
    EXPECT_EQ(audio.count("vob"), 0u);
    // Each audio container must also be a key of the video map, so 16 keys against 14 leave two
    // containers with video ids alone.
    for (const auto& [container, ids] : audio) EXPECT_EQ(video.count(container), 1u) << container;
    EXPECT_EQ(video.at("avi").size(), 18u);
    // Comparing whole vectors checks the order of the ids as well as their presence.
    EXPECT_EQ(video.at("mov"), (std::vector<int>{7, 22, 23, 1, 2, 12, 4, 27, 173, 24, 29, 43, 217}));
    EXPECT_EQ(audio.at("flv"), (std::vector<int>{86017, 86018, 86051, 69645}));
    EXPECT_EQ(audio.at("wtv"), (std::vector<int>{86058, 86019}));
}

// The ids are AVCodecID values; the libavcodec we link must agree on each one's media type.
TEST(StartupTablesTest, CodecIdsMatchLinkedLibavcodec) {
    const struct {
        const CodecIdMap* map;
        AVMediaType type;
    } kMaps[] = {{&GetVideoCodecMap(), AVMEDIA_TYPE_VIDEO}, {&GetAudioCodecMap(), AVMEDIA_TYPE_AUDIO}};
    for (const auto& m : kMaps) {
        for (const auto& [container, ids] : *m.map) {
            for (int id : ids) {
                SCOPED_TRACE(container + " " + std::to_string(id));
                const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(id));
                // The lookup gives null for an id the library does not know, and the next check
                // reads through the pointer.
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->type, m.type) << d->name;
            }
        }
    }
    // The media type alone would not notice two video ids that had changed places, so some ids are
    // also tied to the codec's name.
    const struct {
        int id;
        const char* name;
    } kNames[] = {{27, "h264"}, {173, "hevc"}, {12, "mpeg4"}, {2, "mpeg2video"}, {86018, "aac"}, {86017, "mp3"},
                  {86016, "mp2"}, {86019, "ac3"}};
    for (const auto& n : kNames) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(n.id));
        ASSERT_NE(d, nullptr) << n.id;
        EXPECT_STREQ(d->name, n.name);
    }
}
