// Reading a source's end for its length costs a few MiB whatever the file's size, also where the
// container's own seek by time would read from the start: an FLV without a key-frame index, an
// MP4 of a single key frame, an ASF whose simple index points every entry at its first packet.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"
#include "MediaProbe.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// The bytes this process has read so far (all its threads), as the kernel counts them.
int64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// The ASF simple index object's GUID, as stored.
const std::string kSimpleIndexGuid("\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16);

// Every entry of the ASF's simple index points at its first packet. False without one.
bool BreakSimpleIndex(std::string& bytes) {
    const size_t at = bytes.rfind(kSimpleIndexGuid);
    if (at == std::string::npos || at + 56 > bytes.size()) return false;
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | uint8_t(bytes[at + 52 + size_t(i)]);
    if (count < 2 || at + 56 + 6 * size_t(count) > bytes.size()) return false;
    for (uint32_t entry = 0; entry < count; ++entry) bytes.replace(at + 56 + 6 * size_t(entry), 4, std::string(4, '\0'));
    return true;
}

struct BigSource {
    const char* name;
    std::vector<std::string> codecs;  // ffmpeg's, before the output
    bool breakIndex = false;
    bool statesNoLength = false;
};

// Noise at the best quality the codec has: tens of MB in ten seconds of a small picture.
const BigSource kBigSources[] = {
    {"Flv", {"-c:v", "flv1", "-q:v", "1", "-c:a", "libmp3lame", "-ar", "44100", "big.flv"}},
    {"Mp4OfASingleKeyFrame",
     {"-c:v", "libx264", "-qp", "0", "-x264-params", "keyint=infinite:scenecut=0", "-c:a", "aac", "big.mp4"}},
    {"AsfWithABrokenSimpleIndex", {"-c:v", "wmv2", "-q:v", "1", "-c:a", "wmav2", "big.wmv"}, true},
    {"Matroska", {"-c:v", "mpeg4", "-q:v", "1", "-c:a", "libmp3lame", "big.mkv"}},
    // As written to a pipe: no length, clusters of unknown size.
    {"MatroskaStatingNoLength", {"-c:v", "mpeg4", "-q:v", "1", "-c:a", "libmp3lame", "-live", "1", "live.mkv"}, false, true},
};

void PrintTo(const BigSource& source, std::ostream* out) { *out << source.name; }

class TailReadTest : public media_fixtures::MediaFixture, public ::testing::WithParamInterface<BigSource> {};

}  // namespace

// Listed, and opened again for a conversion, such a source reads a small part of itself and
// has ffprobe's length.
TEST_P(TailReadTest, ReadsAFewMiBAndFindsTheLength) {
    const BigSource& c = GetParam();
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi",
                                     "-i", "sine=duration=10", "-vf", "noise=alls=60:allf=t"};
    args.insert(args.end(), c.codecs.begin(), c.codecs.end());
    const fs::path made = PathIn(args.back());
    args.back() = made.string();
    ASSERT_TRUE(media_fixtures::RunFfmpeg(args));
    fs::path source = made;
    if (c.breakIndex) {
        std::string bytes = testing_support::TempDir::ReadFile(made);
        ASSERT_TRUE(BreakSimpleIndex(bytes)) << "no simple index";
        source = PathIn("broken-" + made.filename().string());
        std::ofstream(source, std::ios::binary) << bytes;
    }
    // ffprobe guesses a length from the rate where none is stated: the clip's is its data's.
    const double length = c.statesNoLength ? 10.0 : media_fixtures::ProbeDuration(source);
    const int64_t size = int64_t(fs::file_size(source));
    ASSERT_GT(size, int64_t(24) << 20) << "too small to tell a tail read from a whole one";

    const int64_t before = BytesRead();
    MediaProbe probe;
    const auto info = probe.Open(source.string().c_str());
    ASSERT_NE(info, nullptr);
    const double listed = info->duration > 0 ? info->duration : probe.LengthFromData();
    const int64_t listing = BytesRead() - before;
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(source.string(), nullptr), 0);
    const int64_t opening = BytesRead() - before - listing;
    // The data's length as read for a source that states none, after the open.
    const double fromData = probe.LengthFromData();
    const int64_t tail = BytesRead() - before - listing - opening;

    EXPECT_NEAR(listed, length, 0.1);
    if (!c.statesNoLength) {
        EXPECT_NEAR(double(demuxer.formatContext->duration) / 1e6, length, 0.1);
    }
    EXPECT_NEAR(fromData, length, 0.1);
    EXPECT_LT(listing, int64_t(12) << 20) << "of " << size;
    EXPECT_LT(opening, int64_t(12) << 20) << "of " << size;
    EXPECT_LT(tail, int64_t(8) << 20) << "of " << size;
}

INSTANTIATE_TEST_SUITE_P(Containers, TailReadTest, ::testing::ValuesIn(kBigSources),
                         [](const ::testing::TestParamInfo<BigSource>& info) { return std::string(info.param.name); });
