// What a container's header states as its length decides neither the row nor the conversion
// where the data contradicts it: a table of containers × stated lengths over whole and cut files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CPInfoItem.h"
#include "CVVideoCompressMission.h"
#include "CVVideoOutParam.h"
#include "MediaConverter.h"
#include "SDlgVideoCompressSetting.h"
#include "Utf.h"
#include "VideoTestSupport.h"

namespace {

namespace fs = std::filesystem;
using video_test::Wide;

constexpr double kSeconds = 10;  // the data's length
constexpr int kFps = 10;
constexpr double kFrame = 1.0 / kFps;

enum class Container { kAvi, kRealMedia, kAsf, kMatroska, kMp4, kFlv };
// What the header states: nothing changed, or one of the table's lengths.
enum class Stated { kZero, kOneMs, kOneSecond, kFrameShort, kFrameLong, kHalfSecondShort, kHalfSecondLong, kYear, kMaximum };

const char* Name(Container c) {
    switch (c) {
    case Container::kAvi: return "avi";
    case Container::kRealMedia: return "rm";
    case Container::kAsf: return "wmv";
    case Container::kMatroska: return "mkv";
    case Container::kMp4: return "mp4";
    case Container::kFlv: return "flv";
    }
    return "";
}

const char* Name(Stated s) {
    switch (s) {
    case Stated::kZero: return "Zero";
    case Stated::kOneMs: return "OneMs";
    case Stated::kOneSecond: return "OneSecond";
    case Stated::kFrameShort: return "AFrameShort";
    case Stated::kFrameLong: return "AFrameLong";
    case Stated::kHalfSecondShort: return "HalfASecondShort";
    case Stated::kHalfSecondLong: return "HalfASecondLong";
    case Stated::kYear: return "AYear";
    case Stated::kMaximum: return "TheFieldsMaximum";
    }
    return "";
}

double Seconds(Stated s) {
    switch (s) {
    case Stated::kZero: return 0;
    case Stated::kOneMs: return 0.001;
    case Stated::kOneSecond: return 1;
    case Stated::kFrameShort: return kSeconds - kFrame;
    case Stated::kFrameLong: return kSeconds + kFrame;
    case Stated::kHalfSecondShort: return kSeconds - 0.5;
    case Stated::kHalfSecondLong: return kSeconds + 0.5;
    case Stated::kYear: return 365.0 * 86400;
    case Stated::kMaximum: return -1;
    }
    return 0;
}

// ffmpeg's codecs for each container: the ones a user meets in it.
std::vector<std::string> Codecs(Container c) {
    switch (c) {
    case Container::kAvi: return {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    case Container::kRealMedia: return {"-c:v", "rv20", "-c:a", "ac3"};
    case Container::kAsf: return {"-c:v", "wmv2", "-c:a", "wmav2"};
    case Container::kMatroska: return {"-c:v", "libx264", "-c:a", "aac"};
    case Container::kMp4: return {"-c:v", "libx264", "-c:a", "aac"};
    case Container::kFlv: return {"-c:v", "flv1", "-c:a", "libmp3lame"};
    }
    return {};
}

uint64_t ReadBe(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}
uint64_t ReadLe(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}
void WriteBe(std::string& bytes, size_t at, int size, uint64_t value) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xFF);
}
void WriteLe(std::string& bytes, size_t at, int size, uint64_t value) {
    for (int i = 0; i < size; ++i, value >>= 8) bytes[at + i] = char(value & 0xFF);
}

// `seconds` in units of which `perSecond` make one second, held to `size` bytes; the field's
// maximum for a negative `seconds`, its least unit for a length shorter than one (1 ms in a
// count of pictures is one picture).
uint64_t Units(double seconds, double perSecond, int size) {
    const uint64_t most = size == 8 ? UINT64_MAX : (uint64_t(1) << (8 * size)) - 1;
    if (seconds < 0) return most;
    const double units = std::max(std::round(seconds * perSecond), seconds > 0 ? 1.0 : 0.0);
    return units >= double(most) ? most : uint64_t(units);
}

// Calls `patch` with the place of each `marker` in `bytes`; the number of places.
template <typename Patch>
int EachMarker(std::string& bytes, const std::string& marker, Patch patch) {
    int found = 0;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        patch(at);
        ++found;
    }
    return found;
}

// The header of `bytes` restated to `seconds` (negative: each field's maximum), in every field
// that states the file's or a stream's length. False when a field was not found.
bool Restate(Container c, std::string& bytes, double seconds) {
    switch (c) {
    case Container::kAvi: {
        // Each stream's length in its own units (rate / scale a second), the main header's and
        // the OpenDML header's picture counts.
        const int streams = EachMarker(bytes, "strh", [&](size_t at) {
            const double scale = double(ReadLe(bytes, at + 28, 4));
            const double rate = double(ReadLe(bytes, at + 32, 4));
            WriteLe(bytes, at + 40, 4, Units(seconds, scale > 0 ? rate / scale : 0, 4));
        });
        EachMarker(bytes, "avih", [&](size_t at) { WriteLe(bytes, at + 24, 4, Units(seconds, kFps, 4)); });
        EachMarker(bytes, "dmlh", [&](size_t at) { WriteLe(bytes, at + 8, 4, Units(seconds, kFps, 4)); });
        return streams > 0;
    }
    case Container::kRealMedia: {
        // Milliseconds: the file's properties and each stream's.
        const int file = EachMarker(bytes, "PROP", [&](size_t at) { WriteBe(bytes, at + 30, 4, Units(seconds, 1000, 4)); });
        EachMarker(bytes, "MDPR", [&](size_t at) { WriteBe(bytes, at + 36, 4, Units(seconds, 1000, 4)); });
        return file == 1;
    }
    case Container::kAsf: {
        // The file properties' play length (100 ns, the preroll in it) and send length.
        const std::string guid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
        return EachMarker(bytes, guid, [&](size_t at) {
                   const double preroll = double(ReadLe(bytes, at + 80, 8)) / 1000;
                   WriteLe(bytes, at + 64, 8, seconds < 0 ? UINT64_MAX : Units(seconds + preroll, 1e7, 8));
                   WriteLe(bytes, at + 72, 8, Units(seconds, 1e7, 8));
               }) == 1;
    }
    case Container::kMatroska:
        // The segment's length, an 8-byte float in ms (the default time scale).
        return EachMarker(bytes, std::string("\x44\x89\x88", 3), [&](size_t at) {
                   const std::string value = media_fixtures::BigEndianDouble(seconds < 0 ? DBL_MAX : seconds * 1000);
                   bytes.replace(at + 3, 8, value);
               }) == 1;
    case Container::kMp4: {
        // The movie's length and each track's, in the movie's time scale, and each track's
        // media length in the track's.
        const int movie = EachMarker(bytes, "mvhd", [&](size_t at) {
            WriteBe(bytes, at + 20, 4, Units(seconds, double(ReadBe(bytes, at + 16, 4)), 4));
        });
        const uint64_t movieScale = ReadBe(bytes, bytes.find("mvhd") + 16, 4);
        EachMarker(bytes, "tkhd", [&](size_t at) { WriteBe(bytes, at + 24, 4, Units(seconds, double(movieScale), 4)); });
        EachMarker(bytes, "mdhd", [&](size_t at) {
            WriteBe(bytes, at + 20, 4, Units(seconds, double(ReadBe(bytes, at + 16, 4)), 4));
        });
        return movie == 1;
    }
    case Container::kFlv:
        // The metadata's length in seconds, an 8-byte float.
        return EachMarker(bytes, "duration", [&](size_t at) {
                   bytes.replace(at + 9, 8, media_fixtures::BigEndianDouble(seconds < 0 ? DBL_MAX : seconds));
               }) == 1;
    }
    return false;
}

// Runs a mission over `row` at the page's target, its default share of the row's rate, into a
// new folder `out`; the mission's code.
int RunAtThePagesRate(const std::shared_ptr<CPInfoItem>& row, const fs::path& out) {
    row->targetVideoBitRate = int64_t(row->percent) * row->videoKbps / 100 * 1000;
    fs::create_directories(out);
    CVVideoOutParam settings;
    settings.outputType = 1;
    settings.outdir = Wide(out) + L"/";
    CVVideoCompressMission mission(row, settings);
    return mission.Run();
}

using Case = std::tuple<Container, Stated, bool /* cut */>;

class StatedLengthTest : public ::testing::TestWithParam<Case> {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param)) +
           (std::get<2>(info.param) ? "_Cut" : "_Whole");
}

}  // namespace

// A whole file is listed at its data's length, with an estimate from it, and converts whole to
// that length whatever its header states. A file cut short fails where its header states the
// length its data was cut from, is listed at no less than it holds, and converts no more.
TEST_P(StatedLengthTest, TheDataDecidesWhereTheHeaderContradictsIt) {
    const auto [container, stated, cut] = GetParam();
    const std::string extension = Name(container);
    media_fixtures::ClipSpec spec;
    spec.seconds = kSeconds;
    spec.width = 160;
    spec.height = 128;
    spec.frameRate = kFps;
    spec.sampleRate = 22050;
    spec.channels = 1;
    spec.extraArgs = Codecs(container);
    const fs::path made = m_dir.path() / ("made." + extension);
    ASSERT_TRUE(media_fixtures::MakeClip(made, spec));
    std::string bytes = testing_support::TempDir::ReadFile(made);
    ASSERT_TRUE(Restate(container, bytes, Seconds(stated))) << "no length field found";
    if (cut) bytes.resize(bytes.size() / 2);
    const fs::path source = m_dir.path() / ("source." + extension);
    std::ofstream(source, std::ios::binary) << bytes;

    CPInfoItem item(Wide(source));
    const int loaded = item.LoadMediaInfo();
    const fs::path out = m_dir.path() / "out.mp4";
    MediaConverter converter;
    const int converted = converter.Run(source.string(), out.string(), EngineOptions{});
    const bool statesItsLength = stated == Stated::kFrameShort || stated == Stated::kFrameLong ||
                                 stated == Stated::kHalfSecondShort || stated == Stated::kHalfSecondLong;
    if (!cut) {
        ASSERT_EQ(loaded, 0);
        EXPECT_NEAR(item.duration, kSeconds, 2 * kFrame);
        const double estimate = double(SDlgVideoCompressSetting::EstimatedBytes(item.videoKbps * 1000,
                                                                                int32_t(item.audioKbps * 1000), item.duration));
        EXPECT_GT(estimate, 0.25 * double(bytes.size()));
        EXPECT_LT(estimate, 4.0 * double(bytes.size()));
        ASSERT_EQ(converted, 0);
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), kSeconds, 3 * kFrame);
        return;
    }
    // Cut short, a file stating less than the half it holds is listed at no less than it holds,
    // where that is known without reading it all: an AVI cut short has lost its index, and its
    // packets carry no times of their own.
    const double half = kSeconds / 2 - 1;
    if (loaded == 0 && container != Container::kAvi && Seconds(stated) >= 0 && Seconds(stated) < half) {
        EXPECT_GT(item.duration, half);
    }
    // Cut short, a file stating the length it was cut from, or more, fails as damaged.
    const bool statesMore = stated == Stated::kYear || stated == Stated::kMaximum;
    if (statesItsLength || statesMore) {
        EXPECT_NE(converted, 0);
    } else if (converted == 0) {
        EXPECT_LE(media_fixtures::ProbeDuration(out), kSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P(ContainersAndStatedLengths, StatedLengthTest,
                         ::testing::Combine(::testing::Values(Container::kAvi, Container::kRealMedia, Container::kAsf,
                                                              Container::kMatroska, Container::kMp4, Container::kFlv),
                                            ::testing::Values(Stated::kZero, Stated::kOneMs, Stated::kOneSecond,
                                                              Stated::kFrameShort, Stated::kFrameLong,
                                                              Stated::kHalfSecondShort, Stated::kHalfSecondLong, Stated::kYear,
                                                              Stated::kMaximum),
                                            ::testing::Bool()),
                         CaseName);

namespace {

class FlvDataLengthTest : public ::testing::Test {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

}  // namespace

// An FLV's data ends a frame after its last picture starts (its tags keep no durations), also at
// a frame every 2 or 4 s, and zero bytes a writer padded the file with leave it whole: each is
// listed at the length its writer gave it and converts whole. Stating years, the data's length
// is taken, and at a frame every 4 s the last picture's frame is most of what it adds.
TEST_F(FlvDataLengthTest, ListedAndConvertedAtTheEndOfItsLastFrame) {
    const struct {
        const char* name;
        const char* rate;
        double stated;  // the metadata's length; negative: as written
        size_t zeros;   // appended after the last tag
    } kCases[] = {
        {"half-fps.flv", "0.5", -1, 0},
        {"quarter-fps.flv", "0.25", -1, 0},
        {"padded-stating-years.flv", "10", 3.15e8, 64},
        {"quarter-fps-stating-years.flv", "0.25", 3.15e8, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path made = m_dir.path() / (std::string("made-") + c.name);
        ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i",
                                               std::string("testsrc2=size=160x128:duration=10:rate=") + c.rate, "-c:v",
                                               "flv1", made.string()}));
        // The length FFmpeg's writer gives it: the last picture's start and a frame.
        const double length = media_fixtures::ProbeDuration(made);
        std::string bytes = testing_support::TempDir::ReadFile(made);
        if (c.stated >= 0) { ASSERT_TRUE(Restate(Container::kFlv, bytes, c.stated)); }
        bytes.append(c.zeros, '\0');
        const fs::path source = m_dir.path() / c.name;
        std::ofstream(source, std::ios::binary) << bytes;
        CPInfoItem item(Wide(source));
        ASSERT_EQ(item.LoadMediaInfo(), 0);
        EXPECT_NEAR(item.duration, length, 0.3);
        const fs::path out = m_dir.path() / (std::string(c.name) + ".mp4");
        MediaConverter converter;
        ASSERT_EQ(converter.Run(source.string(), out.string(), EngineOptions{}), 0);
        // The output's last picture lasts as its own rate says: within a frame of the source.
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), length, std::max(0.5, 1 / std::stod(c.rate)));
    }
}

namespace {

class DataLengthTest : public ::testing::Test {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

// ffmpeg's input arguments for `seconds` of testsrc2 pictures (`size` at `fps`), with a tone
// unless `silent`.
std::vector<std::string> Sources(const std::string& size, int fps, double seconds, bool silent = false) {
    const std::string length = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + length};
    if (!silent) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=" + length});
    return args;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

namespace {

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-c:a", "aac"};
// A key frame, and so a fragment, each second.
const std::vector<std::string> kFragments = {"-g", "25", "-movflags", "frag_keyframe+empty_moov+default_base_moof+global_sidx"};
const std::vector<std::string> kWmv = {"-c:v", "wmv2", "-b:v", "3000k", "-minrate", "3000k", "-maxrate", "3000k",
                                       "-bufsize", "1000k", "-c:a", "wmav2"};
const std::vector<std::string> kFlv = {"-c:v", "flv1", "-b:v", "2000k", "-minrate", "2000k", "-maxrate", "2000k",
                                       "-bufsize", "1000k", "-c:a", "libmp3lame", "-ar", "44100"};

struct LengthCase {
    const char* name;
    std::vector<std::string> args;  // ffmpeg's, before the output
    Container container;
    double stated;  // restated length; negative: as written
    double frame;
    const char* trimmedFrom = nullptr;  // a stream copy of that case's file, from 2.3 s for 5 s
};

const LengthCase kLengthCases[] = {
    {"ordinary-stating-1s.wmv", Joined(Sources("640x480", 25, 60), kWmv), Container::kAsf, 1, 0.04},
    {"ordinary-stating-0.wmv", Joined(Sources("640x480", 25, 60), kWmv), Container::kAsf, 0, 0.04},
    {"ordinary-stating-a-year.wmv", Joined(Sources("640x480", 25, 60), kWmv), Container::kAsf, 365.0 * 86400, 0.04},
    {"ordinary-stating-1s.flv", Joined(Sources("640x480", 25, 20), kFlv), Container::kFlv, 1, 0.04},
    {"ordinary-stating-a-year.flv", Joined(Sources("640x480", 25, 20), kFlv), Container::kFlv, 365.0 * 86400, 0.04},
    {"fragments-video.mp4", Joined(Joined(Sources("320x240", 25, 10, true), {"-c:v", "libx264"}), kFragments),
     Container::kMp4, -1, 0.04},
    {"fragments.mp4", Joined(Joined(Sources("320x240", 25, 10), kX264), kFragments), Container::kMp4, -1, 0.04},
    {"dash.mp4", Joined(Joined(Sources("320x240", 25, 10), kX264), {"-g", "25", "-movflags", "dash"}), Container::kMp4, -1, 0.04},
    // 100 pictures, then one every 2 s: the last lasts its own 40 ms, not the gap before it.
    {"thinning.mp4",
     Joined(Sources("320x240", 25, 10, true), {"-vf", "select='lt(n\\,100)+not(mod(n\\,50))'", "-fps_mode", "vfr", "-c:v", "libx264"}),
     Container::kMp4, -1, 0.04},
    {"b-frames.mp4", Joined(Sources("320x240", 30, 10, true), {"-c:v", "libx264"}), Container::kMp4, -1, 1.0 / 30},
    {"trimmed.mp4", {}, Container::kMp4, -1, 1.0 / 30, "b-frames.mp4"},
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

std::string LengthCaseName(const ::testing::TestParamInfo<LengthCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class DataLengthCaseTest : public ::testing::TestWithParam<LengthCase> {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

}  // namespace

// Files of ordinary size (read from near their end only) and the MP4 shapes people record are
// listed within about a frame of ffprobe's length, whatever their header states, and a mission at the
// page's rate converts them to it: a 3 Mbit/s source at 1500 kbit/s is no byte copy.
TEST_P(DataLengthCaseTest, ListedAndConvertedAtTheDatasLength) {
    const LengthCase& c = GetParam();
    const fs::path made = m_dir.path() / (std::string("made-") + c.name);
    if (c.trimmedFrom) {
        const auto from = std::find_if(std::begin(kLengthCases), std::end(kLengthCases),
                                       [&](const LengthCase& other) { return std::string(other.name) == c.trimmedFrom; });
        ASSERT_NE(from, std::end(kLengthCases));
        const fs::path whole = m_dir.path() / (std::string("whole-") + c.trimmedFrom);
        ASSERT_TRUE(media_fixtures::RunFfmpeg(Joined(from->args, {whole.string()})));
        ASSERT_TRUE(media_fixtures::RunFfmpeg({"-ss", "2.3", "-i", whole.string(), "-t", "5", "-c", "copy", made.string()}));
    } else {
        ASSERT_TRUE(media_fixtures::RunFfmpeg(Joined(c.args, {made.string()})));
    }
    const double length = media_fixtures::ProbeDuration(made);
    std::string bytes = testing_support::TempDir::ReadFile(made);
    if (c.stated >= 0) {
        ASSERT_TRUE(Restate(c.container, bytes, c.stated));
    }
    const fs::path source = m_dir.path() / c.name;
    std::ofstream(source, std::ios::binary) << bytes;

    auto row = std::make_shared<CPInfoItem>(Wide(source));
    ASSERT_EQ(row->LoadMediaInfo(), 0) << "not listed";
    // FFmpeg's ASF writer states a play length up to 46 ms past its last picture's end.
    EXPECT_NEAR(row->duration, length, 1.5 * c.frame);
    row->targetVideoBitRate = 1500 * 1000;
    const fs::path out = m_dir.path() / "out";
    fs::create_directories(out);
    CVVideoOutParam settings;
    settings.outputType = 1;
    settings.outdir = Wide(out) + L"/";
    settings.OutputFormat = CVVideoOutParam::kAlwaysMp4;
    CVVideoCompressMission mission(row, settings);
    ASSERT_EQ(mission.Run(), 0) << "not converted";
    const fs::path output = win32::PathToNative(row->outputPath);
    EXPECT_NEAR(media_fixtures::ProbeDuration(output), length, 1.5 * c.frame);
    if (bytes.size() > (4u << 20)) {
        EXPECT_NE(testing_support::TempDir::ReadFile(output), bytes) << "a byte copy";
    }
}

INSTANTIATE_TEST_SUITE_P(OrdinarySizesAndMp4Shapes, DataLengthCaseTest, ::testing::ValuesIn(kLengthCases), LengthCaseName);

// A stated video rate the data contradicts (more than all the file's bytes over its length:
// statistics tags a rewrite left stale, an FLV's metadata; an MP4 track's bytes over a track
// length its data contradicts) decides neither the estimate nor the page's target: the estimate
// stays near the same clip's without the statement, and a mission at the page's rate gives a
// converted output, not a byte copy of the source.
TEST_F(DataLengthTest, AStatedRateTheDataContradictsDecidesNeitherEstimateNorTarget) {
    const fs::path mkv = m_dir.path() / "clean.mkv";
    ASSERT_TRUE(media_fixtures::RunFfmpeg(Joined(Sources("320x240", 25, 10), {"-c:v", "libx264", "-c:a", "aac", mkv.string()})));
    std::string writer;
    ASSERT_TRUE(media_fixtures::RunFfprobe({"-show_entries", "format_tags=encoder", "-of", "default=nw=1:nk=1", mkv.string()}, writer));
    while (!writer.empty() && writer.back() == '\n') writer.pop_back();
    const fs::path staleMkv = m_dir.path() / "stale.mkv";
    // As the writer's own statistics, so that readers take them.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", mkv.string(), "-c", "copy", "-metadata:s:v", "BPS=99999999999",
                                           "-metadata:s:v", "NUMBER_OF_BYTES=99999999999", "-metadata:s:v", "NUMBER_OF_FRAMES=250",
                                           "-metadata:s:v", "_STATISTICS_TAGS=BPS DURATION NUMBER_OF_FRAMES NUMBER_OF_BYTES",
                                           "-metadata:s:v", "_STATISTICS_WRITING_APP=" + writer, staleMkv.string()}));
    const fs::path flv = m_dir.path() / "clean.flv";
    ASSERT_TRUE(media_fixtures::RunFfmpeg(
        Joined(Sources("320x240", 25, 10), {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100", flv.string()})));
    const std::string staleFlvBytes = media_fixtures::Restated(testing_support::TempDir::ReadFile(flv), "videodatarate", 14,
                                                               media_fixtures::BigEndianDouble(1e9));
    ASSERT_FALSE(staleFlvBytes.empty());
    const fs::path staleFlv = m_dir.path() / "stale.flv";
    std::ofstream(staleFlv, std::ios::binary) << staleFlvBytes;

    // Its tracks' lengths stating 1 s: FFmpeg spreads each track's bytes over it.
    const fs::path mp4 = m_dir.path() / "clean.mp4";
    ASSERT_TRUE(media_fixtures::RunFfmpeg(Joined(Sources("320x240", 25, 10), {"-c:v", "libx264", "-c:a", "aac", mp4.string()})));
    std::string restated = testing_support::TempDir::ReadFile(mp4);
    ASSERT_TRUE(Restate(Container::kMp4, restated, 1));
    const fs::path staleMp4 = m_dir.path() / "stale.mp4";
    std::ofstream(staleMp4, std::ios::binary) << restated;

    const struct {
        fs::path clean;
        fs::path stale;
        double within;  // the stale clip's estimate against the clean one's
    } kCases[] = {
        {mkv, staleMkv, 0.2},
        {mp4, staleMp4, 0.05},
        {flv, staleFlv, 1.0},  // the clean FLV's own metadata states its video rate
    };
    const auto estimate = [](const CPInfoItem& row) {
        return double(SDlgVideoCompressSetting::EstimatedBytes(row.videoKbps * 1000, int32_t(row.audioKbps * 1000), row.duration));
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stale.filename().string());
        auto clean = std::make_shared<CPInfoItem>(Wide(c.clean));
        ASSERT_EQ(clean->LoadMediaInfo(), 0);
        auto stale = std::make_shared<CPInfoItem>(Wide(c.stale));
        ASSERT_EQ(stale->LoadMediaInfo(), 0);
        EXPECT_NEAR(estimate(*stale), estimate(*clean), c.within * estimate(*clean));
        ASSERT_EQ(RunAtThePagesRate(stale, m_dir.path() / ("out-" + c.stale.filename().string())), 0);
        const fs::path output = win32::PathToNative(stale->outputPath);
        EXPECT_LT(fs::file_size(output), fs::file_size(c.stale)) << "a byte copy";
    }
}

namespace {

// A source whose stated video rate is far below what its data carries.
struct LowRateCase {
    const char* name;
    // Makes the source at the path from the clip made at the first.
    bool (*make)(const fs::path& made, const fs::path& source);
    std::vector<std::string> codecs;  // ffmpeg's, for the clip
};

bool Copied(const fs::path& made, const fs::path& source) {
    std::error_code error;
    return fs::copy_file(made, source, error);
}

// Statistics tags as the writer's own, so that readers take them.
bool WithStatisticsTags(const fs::path& made, const fs::path& source) {
    std::string writer;
    if (!media_fixtures::RunFfprobe({"-show_entries", "format_tags=encoder", "-of", "default=nw=1:nk=1", made.string()}, writer))
        return false;
    while (!writer.empty() && writer.back() == '\n') writer.pop_back();
    return media_fixtures::RunFfmpeg({"-i", made.string(), "-c", "copy", "-metadata:s:v", "BPS=50000", "-metadata:s:v",
                                      "NUMBER_OF_BYTES=25000", "-metadata:s:v",
                                      "_STATISTICS_TAGS=BPS DURATION NUMBER_OF_FRAMES NUMBER_OF_BYTES", "-metadata:s:v",
                                      "_STATISTICS_WRITING_APP=" + writer, source.string()});
}

bool StatingTenKbps(const fs::path& made, const fs::path& source) {
    const std::string bytes = media_fixtures::Restated(testing_support::TempDir::ReadFile(made), "videodatarate", 14,
                                                       media_fixtures::BigEndianDouble(10));
    if (bytes.empty()) return false;
    std::ofstream(source, std::ios::binary) << bytes;
    return true;
}

const LowRateCase kLowRateCases[] = {
    // ffmpeg's FLV writer states its encoder's default 200 kbit/s for a clip encoded by quality.
    {"QualityEncodedFlv", &Copied, {"-c:v", "flv1", "-q:v", "2", "-c:a", "libmp3lame", "-ar", "44100"}},
    {"MatroskaTaggedAt50Kbps", &WithStatisticsTags, {"-c:v", "libx264", "-crf", "12", "-c:a", "aac"}},
    {"FlvStating10Kbps", &StatingTenKbps, {"-c:v", "flv1", "-b:v", "600k", "-c:a", "libmp3lame", "-ar", "44100"}},
};

class StatedRateBelowTheDataTest : public ::testing::TestWithParam<LowRateCase> {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

// The video data's rate (kbit/s): its packets' bytes over the source's length, as ffprobe reads them.
double DataVideoKbps(const fs::path& file) {
    std::string sizes;
    if (!media_fixtures::RunFfprobe({"-select_streams", "v:0", "-show_entries", "packet=size", "-of", "csv=p=0", file.string()}, sizes))
        return -1;
    std::istringstream lines(sizes);
    double bytes = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) bytes += std::stod(line);
    }
    return bytes * 8 / media_fixtures::ProbeDuration(file) / 1000;
}

}  // namespace

// A stated video rate far below the data's decides neither the row's rate nor so the page's
// target and estimate: the row's rate is the data's.
TEST_P(StatedRateBelowTheDataTest, TheRowsRateIsTheDatas) {
    const LowRateCase& c = GetParam();
    const std::string extension = std::string(c.name).find("Matroska") != std::string::npos ? ".mkv" : ".flv";
    const fs::path made = m_dir.path() / ("made" + extension);
    ASSERT_TRUE(media_fixtures::RunFfmpeg(Joined(Joined(Sources("320x240", 25, 4), c.codecs), {made.string()})));
    const fs::path source = m_dir.path() / ("source" + extension);
    ASSERT_TRUE(c.make(made, source));
    const double data = DataVideoKbps(source);
    ASSERT_GT(data, 300);

    auto row = std::make_shared<CPInfoItem>(Wide(source));
    ASSERT_EQ(row->LoadMediaInfo(), 0);
    EXPECT_NEAR(double(row->videoKbps), data, 0.2 * data);
}

INSTANTIATE_TEST_SUITE_P(Sources, StatedRateBelowTheDataTest, ::testing::ValuesIn(kLowRateCases),
                         [](const ::testing::TestParamInfo<LowRateCase>& info) { return std::string(info.param.name); });

namespace {

class CutFastStartMp4Test : public ::testing::TestWithParam<Stated> {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

}  // namespace

// A fast-start MP4 cut at half whose headers state less than it holds still lists every sample
// in its tables, half of them past its end: it fails as damaged, through the engine and through
// a mission at the page's rate, and leaves no output (not a copy of the cut source either).
TEST_P(CutFastStartMp4Test, FailsAsDamagedWithNoOutput) {
    media_fixtures::ClipSpec spec;
    spec.seconds = 8;
    spec.extraArgs = Joined(Codecs(Container::kMp4), {"-movflags", "+faststart"});
    const fs::path made = m_dir.path() / "made.mp4";
    ASSERT_TRUE(media_fixtures::MakeClip(made, spec));
    std::string bytes = testing_support::TempDir::ReadFile(made);
    ASSERT_LT(bytes.find("moov"), bytes.find("mdat")) << "not fast-start";
    ASSERT_TRUE(Restate(Container::kMp4, bytes, Seconds(GetParam())));
    bytes.resize(bytes.size() / 2);
    const fs::path source = m_dir.path() / "source.mp4";
    std::ofstream(source, std::ios::binary) << bytes;

    MediaConverter converter;
    const fs::path converted = m_dir.path() / "converted.mp4";
    EXPECT_NE(converter.Run(source.string(), converted.string(), EngineOptions{}), 0);

    auto row = std::make_shared<CPInfoItem>(Wide(source));
    if (row->LoadMediaInfo() != 0) return;  // refused at listing: nothing to convert
    const fs::path out = m_dir.path() / "out";
    EXPECT_NE(RunAtThePagesRate(row, out), 0);
    EXPECT_TRUE(row->outputPath.empty());
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
}

INSTANTIATE_TEST_SUITE_P(StatingLess, CutFastStartMp4Test, ::testing::Values(Stated::kOneSecond, Stated::kZero),
                         [](const ::testing::TestParamInfo<Stated>& info) { return std::string(Name(info.param)); });
