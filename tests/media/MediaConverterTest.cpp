#include "MediaConverter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"
#include "MediaProbe.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::CompressedSwf;
using media_fixtures::CountFrames;
using media_fixtures::MediaFixture;

// `file` as a test's name: letters and digits, the rest "_".
std::string TestName(std::string file) {
    for (char& ch : file) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return file;
}

// Every report, in order.
class RecordingHandler : public IProgressHandler {
public:
    struct Report {
        bool read;
        int64_t done, total;
    };
    bool OnReadProgress(const std::wstring&, int64_t position, int64_t total) override {
        reports.push_back({true, position, total});
        return true;
    }
    bool OnProgress(const std::wstring&, int64_t done, int64_t total) override {
        reports.push_back({false, done, total});
        return true;
    }
    std::vector<Report> reports;
};

class MediaConverterTest : public MediaFixture {
protected:
    int Convert(const std::filesystem::path& in, const std::filesystem::path& out, const EngineOptions& options = {}) {
        MediaConverter converter;
        converter.progressHandler = &handler;
        const int ret = converter.Run(in.string(), out.string(), options);
        if (converter.Machine()) error = converter.Machine()->error;
        return ret;
    }
    RecordingHandler handler;
    EngineError error;
};

// Suites of a few cases each, so that none runs for minutes on a busy machine.
class MediaConverterFrameTest : public MediaConverterTest {};
class MediaConverterStreamTest : public MediaConverterTest {};
class MediaConverterModeTest : public MediaConverterTest {};
class MediaConverterCodecTest : public MediaConverterTest {};

// The cases that hold a source to its end make long clips: suites of their own beside the
// others, so that no one runs for minutes on a busy machine.
class MediaConverterEndTest : public MediaConverterTest {};
class MediaConverterHeldTest : public MediaConverterTest {};
class MediaConverterCutTest : public MediaConverterTest {};
class MediaConverterDamageTest : public MediaConverterTest {};
class MediaConverterStatedLengthTest : public MediaConverterTest {};

}  // namespace

TEST_F(MediaConverterTest, ClipConvertsToEachContainer) {
    const auto source = Clip("source.mp4", ClipSpec{});
    for (const char* ext : {"mp4", "mkv", "avi", "flv", "mov", "ts"}) {
        SCOPED_TRACE(ext);
        const auto out = PathIn(std::string("out.") + ext);
        EXPECT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
        EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video", "audio"}));
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), 2.0, 0.3);
    }
}

namespace {

std::string ProbeEntry(const std::filesystem::path& file, const char* stream, const char* entry) {
    std::string out;
    EXPECT_TRUE(media_fixtures::RunFfprobe(
        {"-select_streams", stream, "-show_entries", entry, "-of", "csv=p=0", file.string()}, out));
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

}  // namespace

TEST_F(MediaConverterTest, ProgressNeverGoesBackAndEndsWithOneFullReport) {
    const auto source = Clip("source.mp4", ClipSpec{});
    ASSERT_EQ(Convert(source, PathIn("out.mkv")), 0);
    ASSERT_FALSE(handler.reports.empty());
    double lastWrite = 0, lastRead = 0;
    int full = 0;
    for (const auto& r : handler.reports) {
        const double ratio = double(r.done) / double(r.total);
        double& last = r.read ? lastRead : lastWrite;
        EXPECT_GE(ratio, last);
        last = ratio;
        if (!r.read && r.done == 100 && r.total == 100) ++full;
    }
    EXPECT_EQ(full, 1);
    const auto& end = handler.reports.back();
    EXPECT_FALSE(end.read);
    EXPECT_EQ(end.done, 100);
    EXPECT_EQ(end.total, 100);
}

TEST_F(MediaConverterTest, RotatedClipComesOutUprightAndTsStartingLateStartsNearZero) {
    ClipSpec spec;
    spec.audio = false;
    const auto turned = Clip("turned.mp4", spec);
    ASSERT_TRUE(media_fixtures::SetDisplayRotation(turned, 90));
    const auto upright = PathIn("upright.mp4");
    ASSERT_EQ(Convert(turned, upright), 0) << error.message;
    EXPECT_EQ(ProbeEntry(upright, "v:0", "stream=width,height"), "240,320");

    ClipSpec late;
    late.format = "mpegts";
    late.extraArgs = {"-output_ts_offset", "36000"};
    const auto ts = Clip("late.ts", late);
    const auto out = PathIn("late.mp4");
    ASSERT_EQ(Convert(ts, out), 0) << error.message;
    EXPECT_LT(std::atof(ProbeEntry(out, "v:0", "stream=start_time").c_str()), 1.0);
    EXPECT_NEAR(media_fixtures::ProbeDuration(out), 2.0, 0.3);
}

TEST_F(MediaConverterFrameTest, InterlacedVideoKeepsEveryFrameAndHalfScaleHalvesTheRate) {
    ClipSpec interlaced;
    interlaced.audio = false;
    interlaced.format = "mpegts";
    interlaced.videoCodec = "mpeg2video";
    interlaced.extraArgs = {"-flags", "+ilme+ildct", "-top", "1"};
    const auto ts = Clip("interlaced.ts", interlaced);
    const auto out = PathIn("interlaced.mp4");
    ASSERT_EQ(Convert(ts, out), 0) << error.message;
    EXPECT_EQ(CountFrames(out), CountFrames(ts));

    ClipSpec thirty;
    thirty.frameRate = 30;
    const auto clip = Clip("thirty.mp4", thirty);
    EngineOptions half;
    half.frameRateScale = 0.5;
    const auto halved = PathIn("halved.mp4");
    ASSERT_EQ(Convert(clip, halved, half), 0) << error.message;
    EXPECT_EQ(ProbeEntry(halved, "v:0", "stream=avg_frame_rate"), "15/1");
    EXPECT_NEAR(double(CountFrames(halved)), 30.0, 2.0);
}

namespace {

// The time of every video frame of `file`, in decoding output order, as ffprobe prints them.
std::string FrameTimes(const std::filesystem::path& file) {
    std::string out;
    EXPECT_TRUE(media_fixtures::RunFfprobe({"-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time",
                                            "-of", "csv=p=0", file.string()},
                                           out));
    return out;
}

}  // namespace

// Decoders run frame and slice threads of their own, which hold pictures back until drained:
// every picture still comes out once, at its own time.
TEST_F(MediaConverterFrameTest, ThreadedDecodingKeepsEveryFrameAtItsTime) {
    const struct {
        const char* name;
        const char* codec;
        const char* pixelFormat;
    } kSources[] = {
        {"bframes.mp4", "libx264", "yuv420p"},
        {"hevc10.mp4", "libx265", "yuv420p10le"},
        {"four44.mp4", "libx264", "yuv444p"},
    };
    for (const auto& c : kSources) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.audio = false;
        spec.frameRate = 30;
        spec.videoCodec = c.codec;
        spec.extraArgs = {"-pix_fmt", c.pixelFormat, "-g", "12", "-bf", "3"};
        if (std::string(c.codec) == "libx265") spec.extraArgs.insert(spec.extraArgs.end(), {"-x265-params", "log-level=error"});
        const auto source = Clip(c.name, spec);
        const auto out = PathIn(std::string("out-") + c.name + ".mp4");
        ASSERT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
        EXPECT_EQ(CountFrames(out), CountFrames(source));
        EXPECT_EQ(FrameTimes(out), FrameTimes(source));
    }
}

TEST_F(MediaConverterStreamTest, SubtitlesBecomeStreamsOrAreBurnedIn) {
    ClipSpec spec;
    spec.seconds = 3.0;
    spec.format = "matroska";
    const auto video = Clip("v.mkv", spec);
    const auto subs = PathIn("subs.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(subs, {{200, 700, "one"}, {1000, 1500, "two"}, {2000, 2500, "three"}}));
    const auto source = PathIn("with subs.mkv");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", video.string(), "-i", subs.string(), "-map", "0", "-map", "1", "-c", "copy",
                                           source.string()}));
    EngineOptions mp4;
    mp4.codecIds[AVMEDIA_TYPE_SUBTITLE] = AV_CODEC_ID_MOV_TEXT;
    const struct {
        const char* name;
        EngineOptions options;
        int wantCues;  // -1: no subtitle stream
    } kCases[] = {{"out.mkv", {}, 3}, {"out.mp4", mp4, 3}, {"out.avi", {}, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto out = PathIn(c.name);
        ASSERT_EQ(Convert(source, out, c.options), 0) << error.function << " " << error.message;
        const auto types = media_fixtures::ProbeStreamTypes(out);
        if (c.wantCues < 0) {
            EXPECT_EQ(types, (std::vector<std::string>{"video", "audio"}));
        } else {
            ASSERT_EQ(types.size(), 3u);
            EXPECT_EQ(CountFrames(out, "s:0"), c.wantCues);
        }
    }
}

TEST_F(MediaConverterStreamTest, BadSourcesAndDestinationsFailWithARecord) {
    const auto good = Clip("good.mp4", ClipSpec{});
    const auto text = PathIn("text.mp4");
    std::ofstream(text) << "this is not a video";
    const auto blocker = PathIn("file");
    std::ofstream(blocker) << "x";
    const struct {
        const char* name;
        std::filesystem::path in, out;
        const char* wantMessage;
    } kCases[] = {
        {"text named .mp4", text, PathIn("a.mp4"), nullptr},
        {"missing folder", good, PathIn("none/a.mp4"), "未找到对应文件或文件夹"},
        {"under a file", good, blocker / "a.mp4", "不是一个文件夹"},
        {"3gp keeps AMR-NB, which has no encoder", good, PathIn("a.3gp"), "无效参数"},
        {"the source itself", good, good, "无效参数"},
    };
    const auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes(good);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(Convert(c.in, c.out), 0);
        EXPECT_TRUE(error.HasError());
        if (c.wantMessage) {
            EXPECT_EQ(error.message, c.wantMessage) << error.function;
        }
    }
    EXPECT_EQ(bytes(good), before);
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(good), (std::vector<std::string>{"video", "audio"}));
}

TEST_F(MediaConverterStreamTest, TenChannelAudioEndsAsTheContainersAudio) {
    ClipSpec spec;
    spec.channels = 10;
    spec.format = "matroska";
    spec.audioCodec = "pcm_s16le";
    const auto source = Clip("ten.mkv", spec);
    const auto out = PathIn("ten.mp4");
    ASSERT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video", "audio"}));
    EXPECT_NEAR(media_fixtures::ProbeDuration(out), 2.0, 0.3);
}

namespace {

// The brightest luma of the bottom third of the frame shown at `seconds`.
int BottomPeak(const std::filesystem::path& video, const char* seconds, const std::filesystem::path& scratch) {
    const auto raw = scratch / "frame.gray";
    EXPECT_TRUE(media_fixtures::RunFfmpeg({"-ss", seconds, "-i", video.string(), "-frames:v", "1", "-f", "rawvideo",
                                           "-pix_fmt", "gray", "-s", "320x240", raw.string()}));
    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int peak = 0;
    for (size_t i = 320 * 160; i < bytes.size(); ++i) peak = std::max(peak, int(uint8_t(bytes[i])));
    return peak;
}

}  // namespace

TEST_F(MediaConverterFrameTest, BurnedTextOfALateStartingSourceShowsOnTime) {
    const auto subs = PathIn("cue.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(subs, {{1000, 2000, "HELLO HELLO"}}));
    auto srt = subs;
    srt += ".srt";
    const auto source = PathIn("late.mkv");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=gray:size=320x240:rate=25:duration=3", "-i",
                                           srt.string(), "-c:v", "libx264", "-output_ts_offset", "36000",
                                           source.string()}));
    const auto out = PathIn("burned.avi");
    ASSERT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video"}));
    EXPECT_LT(BottomPeak(out, "0.4", Dir()), 160);
    EXPECT_GT(BottomPeak(out, "1.5", Dir()), 200);
    EXPECT_LT(BottomPeak(out, "2.6", Dir()), 160);
}

TEST_F(MediaConverterFrameTest, ReverseOutputStartsWithTheSourcesLastFrame) {
    ClipSpec spec;
    spec.seconds = 12;
    spec.extraArgs = {"-g", "50"};
    const auto source = Clip("forward.mp4", spec);
    EngineOptions options;
    options.filter.reverse = true;
    options.useHardware = false;
    const auto out = PathIn("backward.mp4");
    ASSERT_EQ(Convert(source, out, options), 0) << error.function << " " << error.message;
    EXPECT_NEAR(media_fixtures::ProbeDuration(out), 12.0, 0.5);
    EXPECT_NEAR(double(CountFrames(out)), 300.0, 3.0);
    // The output's first picture against the source's last and first.
    const auto grab = [&](const std::filesystem::path& file, const char* seek, const char* name) {
        const auto raw = PathIn(name);
        std::vector<std::string> args;
        if (seek) args.insert(args.end(), {"-sseof", seek});
        args.insert(args.end(), {"-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray",
                                 "-s", "80x60", raw.string()});
        EXPECT_TRUE(media_fixtures::RunFfmpeg(args));
        std::ifstream in(raw, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto difference = [](const std::string& a, const std::string& b) {
        double sum = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        return a.empty() ? 1e9 : sum / double(a.size());
    };
    const std::string first = grab(out, nullptr, "out-first.gray");
    const std::string sourceLast = grab(source, "-0.04", "source-last.gray");
    const std::string sourceFirst = grab(source, nullptr, "source-first.gray");
    const std::string last = grab(out, "-0.04", "out-last.gray");
    // testsrc2 changes little from frame to frame: the right match is several times closer.
    EXPECT_LT(difference(first, sourceLast), 1.5);
    EXPECT_GT(difference(first, sourceFirst), 3 * difference(first, sourceLast));
    EXPECT_LT(difference(last, sourceFirst), 1.5);
    EXPECT_GT(difference(last, sourceLast), 3 * difference(last, sourceFirst));
}

namespace {

// The video mission's options for a mode (0 speed first, 1 balanced, 2 quality first).
EngineOptions MissionOptions(int mode, bool hardware) {
    EngineOptions o;
    o.useHardware = hardware;
    o.allowStreamCopy = false;
    o.qualityLevel = 0;
    o.videoBitRate = 400000;
    o.audioKbps = 128.0;
    o.sampleRate = 44100;
    o.progressInterval = 10;
    o.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
    const char* presets[] = {"veryfast", "medium", "veryslow"};
    const char* tunes[] = {"zerolatency", nullptr, "film"};
    o.videoCodecOptions["preset"] = presets[mode];
    if (tunes[mode]) o.videoCodecOptions["tune"] = tunes[mode];
    return o;
}

}  // namespace

TEST_F(MediaConverterModeTest, MissionOptionsOfEachModeGiveH264AndAacAt44100) {
    ClipSpec spec;
    spec.sampleRate = 48000;
    const auto source = Clip("source.mp4", spec);
    const struct {
        int mode;
        bool hardware;
    } kCases[] = {{0, false}, {1, false}, {2, false}, {1, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.hardware ? " hardware" : ""));
        const auto out = PathIn("mode" + std::to_string(c.mode) + (c.hardware ? "hw" : "") + ".mp4");
        ASSERT_EQ(Convert(source, out, MissionOptions(c.mode, c.hardware)), 0) << error.message;
        EXPECT_EQ(ProbeEntry(out, "v:0", "stream=codec_name"), "h264");
        EXPECT_EQ(ProbeEntry(out, "a:0", "stream=codec_name,sample_rate"), "aac,44100");
    }
}

namespace {

// Cancels the run at its first report past the deadline: an engine repeating pictures still
// reports each one it writes, so a run gone astray ends. The deadline is a guard, far beyond
// what a small clip takes on a slow or busy machine.
class DeadlineHandler : public IProgressHandler {
public:
    DeadlineHandler(MediaConverter& converter, std::chrono::seconds limit)
        : m_converter(converter), m_end(std::chrono::steady_clock::now() + limit) {}
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return Check(); }
    bool OnProgress(const std::wstring&, int64_t, int64_t) override { return Check(); }
    bool fired = false;

private:
    bool Check() {
        if (std::chrono::steady_clock::now() < m_end) return true;
        fired = true;
        m_converter.running.store(false);
        return true;
    }
    MediaConverter& m_converter;
    std::chrono::steady_clock::time_point m_end;
};

}  // namespace

namespace {

// A capture whose times start late. Below one picture a second the rate counts as unknown, so
// the times stay unrepaired; reversed output never repairs them.
struct LateCapture {
    const char* name;
    const char* output;  // .ts: the source's container, as a mission keeping the format writes it
    const char* rate;
    double seconds;
    const char* offset;
    bool reverse;
    bool fillAudioGaps;
    bool streamCopy = false;
};

const LateCapture kLateCaptures[] = {
    {"slideshow.ts", "out-slideshow.ts", "1/2", 10, "36000", false, false},
    {"reversed.ts", "out-reversed.ts", "25", 2, "36000", true, false},
    // Not 10 h: a silence that long would be gigabytes at once.
    {"gapless.ts", "out-gapless.ts", "1/2", 10, "60", false, true},
    // MP4 keeps every time from 0: a first frame at 10 h would follow 10 h of nothing.
    {"slideshow.ts", "out-slideshow.mp4", "1/2", 10, "36000", false, false},
    {"slideshow.ts", "copied-slideshow.mp4", "1/2", 10, "36000", false, false, true},
    {"reversed.ts", "out-reversed.mp4", "25", 2, "36000", true, false},
};

// One conversion each: a capture takes up to a minute on a busy machine.
class MediaConverterLateCaptureTest : public MediaConverterTest, public ::testing::WithParamInterface<LateCapture> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(LateStartingSourceWithoutRepairedTimesKeepsItsFramesAndLength, MediaConverterLateCaptureTest,
                         ::testing::ValuesIn(kLateCaptures),
                         [](const ::testing::TestParamInfo<LateCapture>& info) { return TestName(info.param.output); });

TEST_P(MediaConverterLateCaptureTest, KeepsItsFramesAndLength) {
    const LateCapture& c = GetParam();
    ClipSpec spec;
    spec.seconds = c.seconds;
    spec.format = "mpegts";
    spec.videoCodec = "libx264";
    spec.extraArgs = {"-r", c.rate, "-output_ts_offset", c.offset};
    const auto source = Clip(c.name, spec);
    const auto out = PathIn(c.output);
    EngineOptions options;
    options.useHardware = false;
    options.allowStreamCopy = c.streamCopy;
    options.filter.reverse = c.reverse;
    options.fillAudioGaps = c.fillAudioGaps;
    MediaConverter converter;
    DeadlineHandler deadline(converter, std::chrono::seconds(180));
    converter.progressHandler = &deadline;
    const int result = converter.Run(source.string(), out.string(), options);
    ASSERT_FALSE(deadline.fired) << "still converting at the deadline";
    ASSERT_EQ(result, 0) << converter.Machine()->error.message;
    const int64_t frames = CountFrames(out);
    EXPECT_NEAR(double(frames), double(CountFrames(source)), 1.0);
    const double length = media_fixtures::ProbeDuration(out);
    const double videoLength = std::atof(ProbeEntry(out, "v:0", "stream=duration").c_str());
    EXPECT_NEAR(length, media_fixtures::ProbeDuration(source), 1.0);
    EXPECT_NEAR(length, videoLength, 1.0);
    // Both streams move by the same amount: the picture stays in step with the sound.
    EXPECT_NEAR(std::atof(ProbeEntry(out, "v:0", "stream=start_time").c_str()),
                std::atof(ProbeEntry(out, "a:0", "stream=start_time").c_str()), videoLength / double(frames));
}

TEST_F(MediaConverterStreamTest, AudioOnlyAndSubtitlesOnlySourcesConvert) {
    ClipSpec audio;
    audio.video = false;
    const auto song = Clip("song.m4a", audio);
    const auto subs = PathIn("subs.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(subs, {{0, 500, "a"}, {600, 900, "b"}}));
    const struct {
        std::filesystem::path in;
        const char* out;
        std::vector<std::string> want;
    } kCases[] = {
        {song, "song.mp4", {"audio"}},
        {subs, "subs out.mkv", {"subtitle"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.out);
        const auto out = PathIn(c.out);
        ASSERT_EQ(Convert(c.in, out), 0) << error.function << " " << error.message;
        EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), c.want);
    }
}

TEST_F(MediaConverterModeTest, SourceWithoutDurationReportsBytesAgainstItsSize) {
    ClipSpec spec;
    spec.audio = false;
    spec.videoCodec = "libx264";
    const auto raw = Clip("raw.h264", spec);
    // A raw stream has no times to copy: it is decoded even though copying is allowed.
    const auto out = PathIn("raw.mp4");
    ASSERT_EQ(Convert(raw, out), 0) << error.function << " " << error.message;
    EXPECT_NEAR(double(CountFrames(out)), 50.0, 1.0);  // decode-order times may merge one B-frame
    const int64_t size = int64_t(std::filesystem::file_size(raw));
    int bytesReports = 0;
    for (const auto& r : handler.reports) {
        if (r.read) {
            EXPECT_EQ(r.total, size);
            ++bytesReports;
        }
    }
    EXPECT_GT(bytesReports, 0);
}

// Without timestamp repair the engine keeps the source's own times, 10 h in here: the progress
// still counts from the source's first frame.
TEST_F(MediaConverterModeTest, ProgressOfALateStartingSourceWithKeptTimesClimbsFromItsStart) {
    const struct {
        const char* name;
        const char* output;
        const char* rate;  // below one picture a second the times stay unrepaired
        double seconds;
        bool reverse;
    } kCases[] = {
        {"slideshow.ts", "slideshow.mp4", "1/2", 10, false},
        {"slideshow.mp4", "slideshow.mkv", "1/2", 10, false},
        {"reversed.ts", "reversed.mp4", "25", 4, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.seconds = c.seconds;
        spec.width = 160;
        spec.height = 120;
        spec.videoCodec = "libx264";
        spec.extraArgs = {"-r", c.rate, "-output_ts_offset", "36000"};
        const auto source = Clip(c.name, spec);
        EngineOptions options;
        options.useHardware = false;
        options.filter.reverse = c.reverse;
        handler.reports.clear();
        ASSERT_EQ(Convert(source, PathIn(c.output), options), 0) << error.function << " " << error.message;
        std::vector<double> ratios;
        for (const auto& r : handler.reports) {
            if (!r.read && !(r.done == 100 && r.total == 100)) ratios.push_back(double(r.done) / double(r.total));
        }
        ASSERT_FALSE(ratios.empty());
        EXPECT_LT(ratios.front(), 0.3);
        EXPECT_GE(std::count_if(ratios.begin(), ratios.end(), [](double x) { return x >= 0.2 && x <= 0.8; }), 3);
    }
}

namespace {

// The first half of `from`'s bytes in `to`: a copy whose transfer broke off halfway.
void WriteFirstHalf(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(to, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
}

}  // namespace

// A source cut off halfway whose container still states its full length (MP4 with its index in
// front, Matroska) fails as damaged instead of giving half a video; sources whose streams end a
// little before the stated length, or whose index trims the first pictures, still convert.
TEST_F(MediaConverterEndTest, SourceEndingWellBeforeItsStatedLengthFailsAsDamaged) {
    ClipSpec spec;
    spec.seconds = 10;
    spec.width = 160;
    spec.height = 120;
    spec.videoCodec = "libx264";
    spec.extraArgs = {"-movflags", "+faststart"};
    const auto full = Clip("full.mp4", spec);
    spec.extraArgs = {};
    const auto fullMkv = Clip("full.mkv", spec);
    WriteFirstHalf(full, PathIn("half.mp4"));
    WriteFirstHalf(fullMkv, PathIn("half.mkv"));
    // Pictures end 1.5 s before the sound; only the pictures are converted.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", full.string(), "-i", full.string(), "-map", "0:v", "-map", "1:a",
                                           "-c", "copy", "-t", "8.5", PathIn("video-part.mp4").string()}));
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", PathIn("video-part.mp4").string(), "-i", full.string(), "-map",
                                           "0:v", "-map", "1:a", "-c", "copy", PathIn("short-video.mkv").string()}));
    // Cut at a picture that is no key frame: the index's edit list hides the pictures before it.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-ss", "1.3", "-i", full.string(), "-c", "copy", PathIn("edited.mp4").string()}));
    EngineOptions videoOnly;
    videoOnly.enableAudio = false;
    const struct {
        const char* name;
        EngineOptions options;
        bool damaged;
    } kCases[] = {
        {"half.mp4", {}, true},
        {"half.mkv", {}, true},
        {"short-video.mkv", videoOnly, false},
        {"edited.mp4", {}, false},
        {"full.mp4", {}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto out = PathIn(std::string("out-") + c.name);
        const int result = Convert(PathIn(c.name), out, c.options);
        if (!c.damaged) {
            EXPECT_EQ(result, 0) << error.function << " " << error.message;
            continue;
        }
        EXPECT_EQ(result, AVERROR_INVALIDDATA) << error.function << " " << error.message;
        EXPECT_EQ(error.message, "检测到无效数据输入(检测输入文件)");
    }
}

namespace {

// `from` with the bytes from `begin` to `end` (fractions of its size) zeroed: a copy whose
// stretch was lost.
void WriteZeroed(const std::filesystem::path& from, const std::filesystem::path& to, double begin, double end) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](double share) { return bytes.begin() + std::ptrdiff_t(double(bytes.size()) * share); };
    std::fill(at(begin), at(end), '\0');
    std::ofstream(to, std::ios::binary) << bytes;
}

enum class Damage { kNone, kFirstHalf, kMiddleZeroed, kLastThirdZeroed };

// ffmpeg's arguments for a 160x120 H.264/AAC clip of `video` s of pictures and `audio` s of sound
// (0: none), with `extra` before the output name.
std::vector<std::string> ClipArgs(double video, double audio, std::vector<std::string> extra = {}) {
    std::vector<std::string> args;
    const std::string picture = "testsrc2=size=160x120:rate=25:duration=" + std::to_string(video);
    const std::string sound = "sine=frequency=440:duration=" + std::to_string(audio);
    if (video > 0) args.insert(args.end(), {"-f", "lavfi", "-i", picture});
    if (audio > 0) args.insert(args.end(), {"-f", "lavfi", "-i", sound});
    args.insert(args.end(), {"-c:v", "libx264", "-c:a", "aac"});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Runs ffmpeg with `args` and `file` as its output.
bool MakeWith(std::vector<std::string> args, const std::filesystem::path& file) {
    args.push_back(file.string());
    return media_fixtures::RunFfmpeg(args);
}

// A source made by ffmpeg, perhaps damaged, and whether converting it must fail as damaged.
struct HeldCase {
    const char* name;
    std::vector<std::string> make;  // ffmpeg's arguments before the output name
    Damage damage;
    bool damaged;
    // A copy passes zeroed packets on as they are: only decoding finds them lost.
    bool copiedToo = true;
    double length = 0;  // > 0: the result's length in seconds (within 0.3 s)
    // Damaged, and the demuxer failed reading the cut end: its failure is the reason given.
    bool readFails = false;
    // Follows the source's name in the result's name: empty keeps its container.
    std::string outputSuffix = "";
};

// A table's cases, their results named with `outputSuffix`.
std::vector<HeldCase> Rows(std::vector<HeldCase> cases, const std::string& outputSuffix = "") {
    for (auto& c : cases) c.outputSuffix = outputSuffix;
    return cases;
}

std::string RowName(const ::testing::TestParamInfo<HeldCase>& info) { return TestName(info.param.name); }

// Each case makes clips of many seconds and converts them twice: every case is a test of its
// own, so that no test runs for minutes on a busy machine.
class MediaConverterHeldToItsEndTest : public MediaConverterTest, public ::testing::WithParamInterface<HeldCase> {};

}  // namespace

// Converts the case's source decoded (as the video mission does) and copied.
TEST_P(MediaConverterHeldToItsEndTest, ConvertsDecodedAndCopiedOrFailsAsDamaged) {
    const HeldCase& c = GetParam();
    const auto made = PathIn(std::string("made-") + c.name);
    ASSERT_TRUE(MakeWith(c.make, made)) << c.name;
    const auto source = PathIn(c.name);
    if (c.damage == Damage::kFirstHalf) WriteFirstHalf(made, source);
    else if (c.damage == Damage::kMiddleZeroed) WriteZeroed(made, source, 1.0 / 3, 2.0 / 3);
    else if (c.damage == Damage::kLastThirdZeroed) WriteZeroed(made, source, 2.0 / 3, 1.0);
    else std::filesystem::rename(made, source);
    for (bool copy : {false, true}) {
        if (copy && !c.copiedToo) continue;
        SCOPED_TRACE(std::string(c.name) + (copy ? " copied" : " decoded"));
        EngineOptions options = MissionOptions(0, false);
        options.allowStreamCopy = copy;
        const auto out = PathIn(std::string(copy ? "copied-" : "decoded-") + c.name + c.outputSuffix);
        const int result = Convert(source, out, options);
        if (!c.damaged) {
            EXPECT_EQ(result, 0) << error.function << " " << error.message;
            if (result == 0 && c.length > 0) {
                EXPECT_NEAR(media_fixtures::ProbeDuration(out), c.length, 0.3);
            }
            continue;
        }
        if (c.readFails) {
            EXPECT_NE(result, 0);
            EXPECT_EQ(error.function, "MCDeMuxerBase::GetStreamPacket") << error.message;
            continue;
        }
        EXPECT_EQ(result, AVERROR_INVALIDDATA) << error.function << " " << error.message;
        EXPECT_EQ(error.message, "检测到无效数据输入(检测输入文件)");
    }
}

namespace {

// Every stream is held to the end the source states for it: a source cut off halfway whose
// times start late, or whose sound cannot be decoded for a third of its length, fails as
// damaged; sources whose streams end apart by design or start late still convert, decoded and
// copied alike.
std::vector<HeldCase> EveryStreamIsHeldToItsStatedEndRows() {
    const std::vector<std::string> late10 = {"-output_ts_offset", "10", "-movflags", "+faststart"};
    const std::vector<std::string> late3 = {"-output_ts_offset", "3", "-movflags", "+faststart"};
    return Rows({
        {"late10-half.mp4", ClipArgs(20, 20, late10), Damage::kFirstHalf, true},
        {"late10-half.mkv", ClipArgs(20, 20, {"-output_ts_offset", "10"}), Damage::kFirstHalf, true},
        {"late3-half.mp4", ClipArgs(20, 20, late3), Damage::kFirstHalf, true},
        {"zeroed.mp4", ClipArgs(20, 20), Damage::kMiddleZeroed, true, false},
        {"half.avi", ClipArgs(12, 12), Damage::kFirstHalf, true},
        {"late10-half.avi", ClipArgs(12, 12, {"-output_ts_offset", "10"}), Damage::kFirstHalf, true},
        {"mpeg4-mp3-half.avi", ClipArgs(12, 12, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kFirstHalf, true},
        {"late10.mp4", ClipArgs(20, 20, late10), Damage::kNone, false},
        {"late10.mkv", ClipArgs(20, 20, {"-output_ts_offset", "10"}), Damage::kNone, false},
        {"longer-sound.mp4", ClipArgs(5, 10), Damage::kNone, false},
        {"longer-sound.mkv", ClipArgs(5, 10), Damage::kNone, false},
        {"shorter-sound.mp4", ClipArgs(10, 5), Damage::kNone, false},
        {"shorter-sound.mkv", ClipArgs(10, 5), Damage::kNone, false},
        {"shorter-sound.avi", ClipArgs(10, 5), Damage::kNone, false},
    });
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryStreamIsHeldToItsStatedEnd, MediaConverterHeldToItsEndTest,
                         ::testing::ValuesIn(EveryStreamIsHeldToItsStatedEndRows()), RowName);

namespace {

// Held to their stated ends, sources that are still pictures, start their sound late, change
// their rate, leave gaps or are very short convert, decoded and copied alike.
std::vector<HeldCase> SourcesOfStillPicturesGapsOrFewFramesStillConvertRows() {
    const std::vector<std::string> vfr = {"-vf", "setpts=N*N/1000/TB", "-vsync", "vfr"};
    const std::vector<std::string> soundGap = {"-af", "aselect='not(between(t\\,3\\,6))'"};
    const std::vector<std::string> pictureGap = {"-vf", "select='not(between(t\\,3\\,6))'", "-vsync", "vfr"};
    const std::vector<std::string> still = {"-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=25:duration=0.04",
                                      "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264",
                                      "-c:a", "aac"};
    const std::vector<std::string> lateSound = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10",
                                                "-itsoffset", "3", "-f", "lavfi", "-i", "sine=duration=8",
                                                "-c:v", "libx264", "-c:a", "aac"};
    return Rows({
        {"still.avi", still, Damage::kNone, false},
        {"mp3-sound.avi", ClipArgs(10, 8, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kNone, false},
        {"pcm-sound.avi", ClipArgs(10, 8, {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}), Damage::kNone, false},
        {"late-sound.mp4", lateSound, Damage::kNone, false},
        {"vfr.mp4", ClipArgs(4, 10, vfr), Damage::kNone, false},
        {"still.mp4", still, Damage::kNone, false},
        {"still.mkv", still, Damage::kNone, false},
        {"sound-gap.mkv", ClipArgs(10, 10, soundGap), Damage::kNone, false},
        {"sound-gap.mp4", ClipArgs(10, 10, soundGap), Damage::kNone, false},
        {"picture-gap.mp4", ClipArgs(10, 10, pictureGap), Damage::kNone, false},
        {"two-frames.mp4", ClipArgs(0.08, 0.08), Damage::kNone, false},
        {"short.mp4", ClipArgs(0.3, 0.3), Damage::kNone, false},
        {"short.mkv", ClipArgs(0.3, 0.3), Damage::kNone, false},
    });
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SourcesOfStillPicturesGapsOrFewFramesStillConvert, MediaConverterHeldToItsEndTest,
                         ::testing::ValuesIn(SourcesOfStillPicturesGapsOrFewFramesStillConvertRows()), RowName);

namespace {

// A copy cut off halfway fails as damaged in every container the video page accepts whose header
// states a length, decoded and copied: ASF (WMV, ASF) with its play length, Matroska and WebM,
// AVI, FLV, RealMedia, MXF, SWF with its frame count, and the MP4 family (MP4, MOV, M4V, 3GP,
// F4V) with its index in front; where the index or tables come last (the MP4 family as written
// by default, WTV) the cut copy cannot be opened at all. MPEG-PS, VOB, MPEG-TS, M2TS, DV, Ogg and
// bare MPEG-2 video state no length: a cut copy of them is only shorter.
std::vector<HeldCase> ACopyCutInHalfFailsAsDamagedInEveryContainerThatStatesItsLengthRows() {
    const auto with = [](std::vector<std::string> codecs) { return ClipArgs(10, 10, std::move(codecs)); };
    const std::vector<std::string> faststart = {"-movflags", "+faststart"};
    const std::vector<std::string> wmv = {"-c:v", "wmv2", "-b:v", "1M", "-c:a", "wmav2"};
    const std::vector<std::string> real = {"-c:v", "rv20", "-b:v", "500k", "-c:a", "ac3"};
    const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video", "-b:v", "2M"};
    return Rows({
        {"half.wmv", with(wmv), Damage::kFirstHalf, true},
        {"half-wmv1.wmv", with({"-c:v", "wmv1", "-b:v", "1M", "-c:a", "wmav1"}), Damage::kFirstHalf, true},
        {"half.asf", with({"-c:v", "msmpeg4", "-b:v", "1M", "-c:a", "wmav2"}), Damage::kFirstHalf, true},
        {"half-mp3.asf", with({"-c:v", "msmpeg4v2", "-b:v", "1M", "-c:a", "libmp3lame"}), Damage::kFirstHalf, true},
        {"half.mkv", with({}), Damage::kFirstHalf, true},
        {"half.webm", with({"-c:v", "libvpx", "-b:v", "300k", "-c:a", "libopus"}), Damage::kFirstHalf, true},
        {"half.avi", with({"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kFirstHalf, true},
        {"half.flv", with({}), Damage::kFirstHalf, true},
        {"half-flv1.flv", with({"-c:v", "flv1", "-b:v", "1M", "-c:a", "libmp3lame"}), Damage::kFirstHalf, true},
        {"half.rm", with(real), Damage::kFirstHalf, true, true, 0, true},
        {"half.rmvb", with({"-c:v", "rv10", "-s", "176x144", "-b:v", "500k", "-c:a", "ac3", "-f", "rm"}), Damage::kFirstHalf, true, true, 0,
         true},
        {"half.mxf", with({"-c:v", "mpeg2video", "-b:v", "2M", "-c:a", "pcm_s16le", "-ar", "48000"}),
         Damage::kFirstHalf, true},
        {"half.swf", with({"-c:v", "flv1", "-b:v", "1M", "-c:a", "libmp3lame", "-ar", "44100"}), Damage::kFirstHalf,
         true},
        {"half-front-index.mp4", with(faststart), Damage::kFirstHalf, true},
        {"half-front-index.mov", with(faststart), Damage::kFirstHalf, true},
        {"half-front-index.m4v", with(faststart), Damage::kFirstHalf, true},
        {"half-front-index.3gp", with({"-movflags", "+faststart", "-c:v", "h263", "-s", "176x144", "-ac", "1"}),
         Damage::kFirstHalf, true},
        {"half-front-index.f4v", with({"-movflags", "+faststart", "-f", "f4v"}), Damage::kFirstHalf, true},
        {"half.mp4", with({}), Damage::kFirstHalf, true},
        {"half.mov", with({}), Damage::kFirstHalf, true},
        {"half.3gpp", with({"-c:v", "h263", "-s", "176x144", "-ac", "1", "-f", "3gp"}), Damage::kFirstHalf, true},
        {"half.wtv", with(mpeg2), Damage::kFirstHalf, true},
    }, ".mp4");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(ACopyCutInHalfFailsAsDamagedInEveryContainerThatStatesItsLength, MediaConverterHeldToItsEndTest,
                         ::testing::ValuesIn(ACopyCutInHalfFailsAsDamagedInEveryContainerThatStatesItsLengthRows()), RowName);

namespace {

// `from`, an uncompressed SWF, compressed, with the first `kept` share of its bytes in `to`.
bool WriteCompressedSwf(const std::filesystem::path& from, const std::filesystem::path& to, double kept) {
    std::ifstream in(from, std::ios::binary);
    const std::string swf = CompressedSwf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (swf.empty()) return false;
    std::ofstream(to, std::ios::binary) << swf.substr(0, size_t(double(swf.size()) * kept));
    return true;
}

}  // namespace

// A compressed SWF states its frame count in its compressed header, as an uncompressed one does
// in the open: a copy cut at 30, 50 or 70 % fails as damaged, decoded and copied; whole, it
// converts to its full length.
TEST_F(MediaConverterCutTest, ACompressedSwfCutShortFailsAsDamagedAsAnUncompressedOneDoes) {
    const auto made = PathIn("made.swf");
    ASSERT_TRUE(MakeWith(ClipArgs(10, 10, {"-c:v", "flv1", "-b:v", "1M", "-c:a", "libmp3lame", "-ar", "44100"}), made));
    for (const double kept : {0.3, 0.5, 0.7, 1.0}) {
        const std::string name = "compressed-" + std::to_string(int(kept * 100)) + ".swf";
        ASSERT_TRUE(WriteCompressedSwf(made, PathIn(name), kept));
        MCDeMuxerBase demuxer;
        ASSERT_EQ(demuxer.InitDeMuxer(PathIn(name).string(), nullptr), 0) << name;
        EXPECT_EQ(demuxer.formatContext->duration, 10 * AV_TIME_BASE) << name;  // 250 frames at 25 a second
        for (bool copy : {false, true}) {
            SCOPED_TRACE(name + (copy ? " copied" : " decoded"));
            EngineOptions options = MissionOptions(0, false);
            options.allowStreamCopy = copy;
            const auto out = PathIn(std::string(copy ? "copied-" : "decoded-") + name + ".mp4");
            const int result = Convert(PathIn(name), out, options);
            if (kept < 1.0) {
                EXPECT_EQ(result, AVERROR_INVALIDDATA) << error.function << " " << error.message;
                continue;
            }
            EXPECT_EQ(result, 0) << error.function << " " << error.message;
            EXPECT_NEAR(media_fixtures::ProbeDuration(out), 10.0, 0.3);
        }
    }
}

// A SWF header read for its frame count answers whatever it states, compressed or not: a
// frame rectangle wider than the header, a file size of 0 or past the end, a frame rate of 0,
// a compressed header cut short or broken. Each open answers.
TEST_F(MediaConverterTest, SwfHeadersOfAnySizeLetTheOpenAnswer) {
    const auto made = PathIn("made.swf");
    ASSERT_TRUE(MakeWith(ClipArgs(2, 2, {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}), made));
    std::ifstream in(made, std::ios::binary);
    const std::string fws((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(fws.compare(0, 3, "FWS"), 0);
    const size_t rate = 8 + (5 + 4 * (uint8_t(fws[8]) >> 3) + 7) / 8;
    const auto with = [&](size_t at, std::string bytes) { return std::string(fws).replace(at, bytes.size(), bytes); };
    const std::string widest = with(8, "\xF8");  // 31 bits per coordinate: 17 bytes
    const std::string broken = with(8, std::string(32, '\xFF'));
    media_fixtures::ExpectEachOpenAnswers(Dir(), {
        {"widest rectangle", widest},
        {"widest rectangle, compressed", CompressedSwf(widest)},
        {"file size 0, compressed", CompressedSwf(with(4, std::string(4, '\0')))},
        {"file size past the end, compressed", CompressedSwf(with(4, std::string(4, '\xFF')))},
        {"frame rate 0, compressed", CompressedSwf(with(rate, std::string(2, '\0')))},
        {"compressed header cut short", CompressedSwf(fws).substr(0, 12)},
        {"compressed header broken", CompressedSwf(fws).replace(8, 8, std::string(8, '\xFF'))},
        {"header's bytes broken", broken},
        {"header's bytes broken, compressed", CompressedSwf(broken)},
    }, ".swf");
}

// An SWF states one frame rate for all its pictures. At 0 its pictures have no times: the file,
// compressed or not, fails as damaged instead of converting to a single picture.
TEST_F(MediaConverterTest, SwfPicturesWithoutAFrameRateFailAsDamaged) {
    const auto made = PathIn("made.swf");
    ASSERT_TRUE(MakeWith(ClipArgs(4, 4, {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}), made));
    const std::string fws = testing_support::TempDir::ReadFile(made);
    ASSERT_EQ(fws.compare(0, 3, "FWS"), 0);
    const size_t rate = 8 + (5 + 4 * (uint8_t(fws[8]) >> 3) + 7) / 8;
    const std::string still = std::string(fws).replace(rate, 2, std::string(2, '\0'));
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {{"still.swf", still}, {"still-compressed.swf", CompressedSwf(still)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(PathIn(c.name), std::ios::binary) << c.bytes;
        const auto out = PathIn(std::string(c.name) + ".mp4");
        EXPECT_EQ(Convert(PathIn(c.name), out), AVERROR_INVALIDDATA) << CountFrames(out) << " pictures";
        EXPECT_EQ(error.message, "检测到无效数据输入(检测输入文件)");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Where a transport stream ended in damage, what it would have held is counted from the bytes
// left at the rate of those before, whatever its packets state: adaptation fields of size 0 or
// past their packet, times that wrap round or jump back. Each conversion answers.
TEST_F(MediaConverterHeldTest, TransportStreamsOfAnySizeLetTheEndCountAnswer) {
    const auto made = PathIn("made.ts");
    ASSERT_TRUE(MakeWith(ClipArgs(6, 6), made));
    const auto wrapped = PathIn("made-wrapped.ts");  // times pass 2^33 ticks within 2 s
    ASSERT_TRUE(MakeWith(ClipArgs(6, 6, {"-output_ts_offset", "95440.7"}), wrapped));
    const auto bytesOf = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string ts = bytesOf(made);
    ASSERT_EQ(ts.size() % 188, 0u);
    // Every adaptation field's length set to `length`.
    const auto adaptations = [&](uint8_t length) {
        std::string bytes = ts;
        for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
            if (bytes[at] == 0x47 && (uint8_t(bytes[at + 3]) & 0x20)) bytes[at + 4] = char(length);
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"adaptation fields of size 0", adaptations(0)},
        {"adaptation fields past their packet", adaptations(0xFF)},
        {"times that wrap round", bytesOf(wrapped)},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto whole = PathIn("whole-" + std::to_string(n) + ".ts");
        const auto source = PathIn("crafted-" + std::to_string(n++) + ".ts");
        std::ofstream(whole, std::ios::binary) << c.bytes;
        WriteZeroed(whole, source, 2.0 / 3, 1.0);
        EXPECT_NE(media_fixtures::AnswerInChild([&] { return Convert(source, PathIn(source.stem().string() + ".mp4")) & 0xFF; }), -1)
            << "the conversion never answered";
    }
}

namespace {

// Containers whose lengths do not mean a stream's own data: ASF gives every stream the file's
// length, Ogg leaves the shorter stream without one, AVI's sound loses its late start while its
// header keeps it. Each converts to its full length.
std::vector<HeldCase> ValidSourcesWhoseStreamsEndApartConvertInEveryContainerRows() {
    const std::vector<std::string> wmv = {"-c:v", "wmv2", "-b:v", "1M", "-c:a", "wmav2"};
    const std::vector<std::string> ogg = {"-c:v", "libtheora", "-q:v", "6", "-c:a", "libvorbis"};
    const auto late = [](std::vector<std::string> codecs) {
        codecs.insert(codecs.end(), {"-output_ts_offset", "10"});
        return ClipArgs(3, 3, codecs);
    };
    const auto lateSound = [](std::vector<std::string> codecs) {
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6",
                                         "-itsoffset", "3", "-f", "lavfi", "-i", "sine=duration=3"};
        args.insert(args.end(), codecs.begin(), codecs.end());
        return args;
    };
    return Rows({
        {"shorter-pictures.wmv", ClipArgs(3, 6, wmv), Damage::kNone, false, true, 6},
        {"shorter-sound.wmv", ClipArgs(6, 3, wmv), Damage::kNone, false, true, 6},
        {"shorter-pictures.ogg", ClipArgs(3, 6, ogg), Damage::kNone, false, true, 6},
        {"shorter-sound.ogg", ClipArgs(6, 3, ogg), Damage::kNone, false, true, 6},
        {"late-h264-aac.avi", late({}), Damage::kNone, false, true, 13},
        {"late-mpeg4-mp3.avi", late({"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kNone, false, true, 13},
        {"late-mpeg4-pcm.avi", late({"-c:v", "mpeg4", "-c:a", "pcm_s16le"}), Damage::kNone, false, true, 13},
        {"late-sound-aac.avi", lateSound({"-c:v", "libx264", "-c:a", "aac"}), Damage::kNone, false, true, 6},
        {"late-sound-mp3.avi", lateSound({"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kNone, false, true, 6},
        {"piped.avi", ClipArgs(6, 6, {"-seekable", "0"}), Damage::kNone, false, true, 6},
        {"piped.mkv", ClipArgs(6, 6, {"-seekable", "0"}), Damage::kNone, false, true, 6},
        {"shorter-pictures.ts", ClipArgs(3, 6), Damage::kNone, false, true, 6},
        {"shorter-sound.ts", ClipArgs(6, 3), Damage::kNone, false, true, 6},
        {"late.ts", late({}), Damage::kNone, false, true, 3},
        {"late-sound.ts", lateSound({"-c:v", "libx264", "-c:a", "aac"}), Damage::kNone, false, true, 6},
    }, ".mp4");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(ValidSourcesWhoseStreamsEndApartConvertInEveryContainer, MediaConverterHeldToItsEndTest,
                         ::testing::ValuesIn(ValidSourcesWhoseStreamsEndApartConvertInEveryContainerRows()), RowName);

namespace {

// What the demuxer reports damaged (a zeroed stretch it skips) fails the source in every
// container, copied or decoded, whatever its times say; a hole nobody reports converts.
std::vector<HeldCase> DamageTheDemuxerReportsFailsEveryContainerRows() {
    const std::vector<std::string> webm = {"-c:v", "libvpx", "-b:v", "300k", "-c:a", "libopus"};
    const std::vector<std::string> soundGap = {"-af", "aselect='not(between(t\\,3\\,6))'"};
    // Here the demuxer hands out packets from before the zeroed bytes after its last report.
    const std::vector<std::string> ts20 = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=20", "-f", "lavfi",
                                           "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264",
                                           "-c:a", "aac"};
    return Rows({
        {"zeroed.mkv", ClipArgs(12, 12), Damage::kMiddleZeroed, true},
        {"zeroed-late-packets.ts", ts20, Damage::kMiddleZeroed, true},
        {"zeroed.webm", ClipArgs(12, 12, webm), Damage::kMiddleZeroed, true},
        {"zeroed.ts", ClipArgs(12, 12), Damage::kMiddleZeroed, true},
        {"zeroed.flv", ClipArgs(12, 12), Damage::kMiddleZeroed, true},
        {"end-zeroed.flv", ClipArgs(12, 12), Damage::kLastThirdZeroed, true},
        {"end-zeroed.ts", ClipArgs(12, 12), Damage::kLastThirdZeroed, true},
        {"end-zeroed-late.ts", ClipArgs(12, 12, {"-output_ts_offset", "10"}), Damage::kLastThirdZeroed, true},
        {"zeroed.avi", ClipArgs(12, 12, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}), Damage::kMiddleZeroed, true, false},
        {"sound-gap.ts", ClipArgs(10, 10, soundGap), Damage::kNone, false},
        {"sound-gap.flv", ClipArgs(10, 10, soundGap), Damage::kNone, false},
    }, ".mp4");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(DamageTheDemuxerReportsFailsEveryContainer, MediaConverterHeldToItsEndTest,
                         ::testing::ValuesIn(DamageTheDemuxerReportsFailsEveryContainerRows()), RowName);

namespace {

// `from` with the bytes of every sound packet from `seconds` on zeroed: an MP4 whose index
// still names them.
bool WriteSoundZeroedFrom(const std::filesystem::path& from, const std::filesystem::path& to, double seconds) {
    std::string listing;
    if (!media_fixtures::RunFfprobe({"-select_streams", "a:0", "-show_entries", "packet=pts_time,pos,size", "-of",
                                     "csv=p=0", from.string()},
                                    listing))
        return false;
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(listing);
    int zeroed = 0;
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        long long size = 0, pos = 0;
        if (std::sscanf(line.c_str(), "%lf,%lld,%lld", &time, &size, &pos) != 3 || time < seconds) continue;
        if (pos < 0 || size_t(pos + size) > bytes.size()) return false;
        std::fill_n(bytes.begin() + pos, size, '\0');
        ++zeroed;
    }
    std::ofstream(to, std::ios::binary) << bytes;
    return zeroed > 0;
}

}  // namespace

// Sound that cannot be decoded after 5 s of 10 fails the source, though its pictures are whole
// and reach the end: each stream answers for its own data. The pictures alone convert.
TEST_F(MediaConverterDamageTest, SoundDamagedAloneFailsTheSourceWhosePicturesAloneConvert) {
    const auto made = PathIn("made.mp4");
    ASSERT_TRUE(MakeWith(ClipArgs(10, 10), made));
    ASSERT_TRUE(WriteSoundZeroedFrom(made, PathIn("sound-lost.mp4"), 5.0));
    for (const char* ext : {"mkv", "ts", "flv"}) {
        const auto remuxed = PathIn(std::string("sound-lost.") + ext);
        ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", PathIn("sound-lost.mp4").string(), "-c", "copy", remuxed.string()}))
            << ext;
    }
    EngineOptions picturesOnly = MissionOptions(0, false);
    picturesOnly.enableAudio = false;
    for (const char* name : {"sound-lost.mp4", "sound-lost.mkv", "sound-lost.ts", "sound-lost.flv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Convert(PathIn(name), PathIn(std::string("out-") + name + ".mp4"), MissionOptions(0, false)),
                  AVERROR_INVALIDDATA)
            << error.function << " " << error.message;
        EXPECT_EQ(Convert(PathIn(name), PathIn(std::string("pictures-") + name + ".mp4"), picturesOnly), 0)
            << error.function << " " << error.message;
    }
}

namespace {

// `from` with every `what` in its bytes replaced by `with` (as long) in `to`; false when
// `from` holds no `what`.
bool WriteReplaced(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& what,
                   const std::string& with) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = bytes.find(what);
    if (at == std::string::npos || what.size() != with.size()) return false;
    for (; at != std::string::npos; at = bytes.find(what, at + with.size())) bytes.replace(at, what.size(), with);
    std::ofstream(to, std::ios::binary) << bytes;
    return true;
}

// Each Ogg page's checksum in `file` made again for the bytes it now holds; false when `file`
// is no sequence of whole Ogg pages.
bool WriteOggChecksums(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.compare(at, 4, "OggS") != 0 || at + 27 > bytes.size()) return false;
        const size_t segments = uint8_t(bytes[at + 26]);
        if (at + 27 + segments > bytes.size()) return false;
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += uint8_t(bytes[at + 27 + i]);
        if (at + length > bytes.size()) return false;
        std::fill_n(bytes.begin() + std::ptrdiff_t(at + 22), 4, '\0');
        uint32_t crc = 0;  // Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, starting at 0
        for (size_t i = 0; i < length; ++i) {
            crc ^= uint32_t(uint8_t(bytes[at + i])) << 24;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = char(crc >> (8 * i));
        at += length;
    }
    std::ofstream(file, std::ios::binary) << bytes;
    return true;
}

}  // namespace

// Sound that ends 6 s before the end its own Matroska DURATION tag states fails the source,
// though the pictures reach the source's end; the same file with its true tag converts.
TEST_F(MediaConverterEndTest, SoundEndingWellBeforeItsOwnStatedEndFailsThoughThePicturesReachTheirs) {
    const auto made = PathIn("a3.mkv");
    ASSERT_TRUE(MakeWith(ClipArgs(10, 3), made));
    ASSERT_TRUE(WriteReplaced(made, PathIn("a3-stated-9.mkv"), "00:00:03.0", "00:00:09.0"));
    const struct {
        const char* name;
        bool damaged;
    } kCases[] = {{"a3.mkv", false}, {"a3-stated-9.mkv", true}};
    for (const auto& c : kCases) {
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? " copied" : " decoded"));
            EngineOptions options = MissionOptions(0, false);
            options.allowStreamCopy = copy;
            const int result = Convert(PathIn(c.name), PathIn(std::string(copy ? "copied-" : "decoded-") + c.name + ".mp4"), options);
            EXPECT_EQ(result, c.damaged ? AVERROR_INVALIDDATA : 0) << error.function << " " << error.message;
        }
    }
}

// Sound FFmpeg has no decoder for (an unknown codec: id 0, which is also "the container's own")
// is left out under the engine's defaults, which allow stream copy: the pictures convert alone.
TEST_F(MediaConverterCodecTest, SoundOfAnUnknownCodecIsLeftOutAndThePicturesConvert) {
    const auto made = PathIn("made.mkv");
    ASSERT_TRUE(MakeWith(ClipArgs(2, 2), made));
    const auto source = PathIn("unknown-sound.mkv");
    ASSERT_TRUE(WriteReplaced(made, source, "A_AAC", "A_QQQ"));  // the track's codec name
    for (const char* output : {"out.mkv", "out.mp4"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(Convert(source, PathIn(output)), 0) << error.function << " " << error.message;
        EXPECT_EQ(media_fixtures::ProbeStreamTypes(PathIn(output)), (std::vector<std::string>{"video"}));
        EXPECT_NEAR(media_fixtures::ProbeDuration(PathIn(output)), 2.0, 0.2);
    }
}

// Pictures FFmpeg has no decoder for (an unknown codec name in Matroska, an unknown sample entry
// in MP4 and MOV, an unknown FourCC in AVI) fail the source with the no-decoder reason before
// any output is made: the sound alone is no conversion of a video. So do pictures FFmpeg cannot
// even tell for pictures (Ogg Theora headers it does not know: a stream of unknown kind beside
// the sound). Decoded and copied alike.
TEST_F(MediaConverterCodecTest, PicturesOfAnUnknownCodecFailTheSourceAndLeaveNoOutput) {
    const struct {
        const char* name;
        const char* what;
        const char* with;
        std::vector<std::string> codecs;
    } kCases[] = {
        {"unknown-pictures.mkv", "V_MPEG4/ISO/AVC", "V_QQQQQ/ISO/AVC", {}},  // the track's codec name
        {"unknown-pictures.mp4", "avc1", "qqq1", {}},  // the sample entry, and a brand naming it
        {"unknown-pictures.mov", "avc1", "qqq1", {}},
        {"unknown-pictures.avi", "H264", "QQQQ", {}},  // the stream header's and its format's FourCC
        {"unknown-mpeg4-pictures.avi", "FMP4", "QQQQ", {"-c:v", "mpeg4"}},
        {"unknown-pictures.ogg", "theora", "qheora", {"-c:v", "libtheora", "-c:a", "libvorbis"}},  // the headers' name
    };
    for (const auto& c : kCases) {
        const std::string name = c.name;
        const auto made = PathIn("made-" + name);
        ASSERT_TRUE(MakeWith(ClipArgs(2, 2, c.codecs), made)) << name;
        ASSERT_TRUE(WriteReplaced(made, PathIn(name), c.what, c.with)) << name;
        if (PathIn(name).extension() == ".ogg") { ASSERT_TRUE(WriteOggChecksums(PathIn(name))) << name; }
        for (bool copy : {false, true}) {
            SCOPED_TRACE(name + (copy ? " copied" : " decoded"));
            EngineOptions options = MissionOptions(0, false);
            options.allowStreamCopy = copy;
            const auto out = PathIn(std::string(copy ? "copied-" : "decoded-") + name + ".mp4");
            EXPECT_EQ(Convert(PathIn(name), out, options), AVERROR_DECODER_NOT_FOUND)
                << error.function << " " << error.message;
            EXPECT_EQ(error.message, "未找到解码器");
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

namespace {

// The sound of `file` as 16 kHz mono samples, each at its time stamp (silence where none is).
std::vector<int16_t> SoundByItsTimes(const std::filesystem::path& file, const std::filesystem::path& raw) {
    if (!media_fixtures::RunFfmpeg({"-i", file.string(), "-vn", "-af", "aresample=async=1:first_pts=0", "-ac", "1",
                                    "-ar", "16000", "-f", "s16le", raw.string()}))
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct Tone {
    double hertz = 0;  // from zero crossings
    double rms = 0;
};

// The tone of `samples` (16 kHz) from `from` to `to` seconds.
Tone ToneBetween(const std::vector<int16_t>& samples, double from, double to) {
    const size_t begin = size_t(from * 16000), end = std::min(samples.size(), size_t(to * 16000));
    Tone tone;
    if (end <= begin + 1) return tone;
    int crossings = 0;
    double energy = 0;
    for (size_t i = begin; i < end; ++i) {
        energy += double(samples[i]) * samples[i];
        if (i > begin && (samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    tone.hertz = crossings / 2.0 / (to - from);
    tone.rms = std::sqrt(energy / double(end - begin));
    return tone;
}

}  // namespace

// Sound with no data from 3 to 6 s (its tone rises 100 Hz each second) keeps its times: the
// hole stays silent and every second plays at its own time, in step with the pictures.
TEST_F(MediaConverterCodecTest, AHoleInTheSoundStaysAHoleInStepWithThePictures) {
    for (const char* name : {"hole.mkv", "hole.mp4", "hole.ts"}) {
        SCOPED_TRACE(name);
        const auto source = PathIn(name);
        ASSERT_TRUE(media_fixtures::RunFfmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=9", "-f", "lavfi", "-i",
             "aevalsrc='sin(2*PI*(200+100*floor(t))*t)':s=48000:d=9", "-af", "aselect='not(between(t,3,6))'", "-c:v",
             "libx264", "-c:a", "aac", source.string()}));
        const auto out = PathIn(std::string("out-") + name + ".mp4");
        ASSERT_EQ(Convert(source, out, MissionOptions(0, false)), 0) << error.function << " " << error.message;
        const std::vector<int16_t> sound = SoundByItsTimes(out, PathIn(std::string(name) + ".raw"));
        for (int second = 0; second < 9; ++second) {
            SCOPED_TRACE(second);
            // The middle of each second: a shift of more than 0.1 s mixes in the next tone.
            const Tone tone = ToneBetween(sound, second + 0.1, second + 0.9);
            if (second >= 3 && second < 6) {
                EXPECT_LT(tone.rms, 300.0);
                continue;
            }
            EXPECT_GT(tone.rms, 3000.0);
            EXPECT_NEAR(tone.hertz, 200.0 + 100.0 * second, 4.0);
        }
        for (const char* entry : {"stream=start_time", "stream=duration"}) {
            SCOPED_TRACE(entry);
            EXPECT_NEAR(std::atof(ProbeEntry(out, "v:0", entry).c_str()), std::atof(ProbeEntry(out, "a:0", entry).c_str()),
                        0.1);
        }
    }
}

// A cover picture carries no length of its own: songs and clips with one convert.
TEST_F(MediaConverterStreamTest, SourcesWithACoverPictureConvert) {
    for (const auto& [name, video] :
         {std::pair<const char*, bool>{"song.mp3", false}, {"clip.mp4", true}, {"clip.mkv", true}}) {
        const auto source = PathIn(name);
        ASSERT_TRUE(media_fixtures::MakeCoverClip(source, 10.0, video)) << name;
        for (bool mission : {false, true}) {
            SCOPED_TRACE(std::string(name) + (mission ? " as the mission converts it" : ""));
            const auto out = PathIn(std::string(mission ? "mission-" : "out-") + name + (mission ? ".mp4" : ""));
            EXPECT_EQ(Convert(source, out, mission ? MissionOptions(0, false) : EngineOptions{}), 0)
                << error.function << " " << error.message;
        }
    }
}

namespace {

std::string BigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The length the video page lists for `file`: the probe's, or its data's where none is stated.
double ListedLength(const std::filesystem::path& file) {
    MediaProbe probe;
    const auto info = probe.Open(file.string().c_str());
    if (!info) return -1;
    return info->duration > 0 ? info->duration : probe.LengthFromData();
}

}  // namespace

// A whole file whose stated length its data contradicts, too long or too short (an FLV's
// metadata, an MP4's movie header, a Matroska length of 0 or below zero), is
// listed at the length of its data and converts whole to that length.
TEST_F(MediaConverterStatedLengthTest, LengthsTheDataContradictsAreNeitherListedNorHeldTo) {
    const double seconds = 6;
    const auto flvMade = PathIn("made.flv");
    ASSERT_TRUE(MakeWith(ClipArgs(seconds, seconds, {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}), flvMade));
    const auto mp4Made = PathIn("made.mp4");
    ASSERT_TRUE(MakeWith(ClipArgs(seconds, seconds), mp4Made));
    const auto mkvMade = PathIn("made.mkv");
    ASSERT_TRUE(MakeWith(ClipArgs(seconds, seconds), mkvMade));
    const std::string flv = testing_support::TempDir::ReadFile(flvMade);
    const std::string mp4 = testing_support::TempDir::ReadFile(mp4Made);
    const std::string mkv = testing_support::TempDir::ReadFile(mkvMade);
    const std::string mkvDuration("\x44\x89\x88", 3);  // a Matroska length as an 8-byte float, in ms
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"flv-long.flv", media_fixtures::Restated(flv, "duration", 9, media_fixtures::BigEndianDouble(3.15e8))},
        {"flv-short.flv", media_fixtures::Restated(flv, "duration", 9, media_fixtures::BigEndianDouble(1.0))},
        {"mp4-long.mp4", media_fixtures::Restated(mp4, "mvhd", 20, BigEndian32(0xFFFFFFFF))},
        {"mp4-short.mp4", media_fixtures::Restated(mp4, "mvhd", 20, BigEndian32(1))},
        {"mkv-negative.mkv", media_fixtures::Restated(mkv, mkvDuration, 3, media_fixtures::BigEndianDouble(-5000))},
        {"mkv-zero.mkv", media_fixtures::Restated(mkv, mkvDuration, 3, media_fixtures::BigEndianDouble(0))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto source = PathIn(c.name);
        std::ofstream(source, std::ios::binary) << c.bytes;
        EXPECT_NEAR(ListedLength(source), seconds, 0.5);
        const auto out = PathIn(std::string(c.name) + ".mp4");
        EXPECT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), seconds, 0.5);
    }
}
