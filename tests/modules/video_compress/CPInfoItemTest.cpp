#include "CPInfoItem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "ChildProgram.h"
#include "MediaConverter.h"
#include "MediaFileInfo.h"
#include "MediaInfoProber.h"
#include "MediaProbe.h"
#include "ProcessStartup.h"
#include "ScopedDescriptorLimit.h"
#include "VideoTestSupport.h"

namespace {

using video_test::Clip;
using video_test::CopyClip;
using video_test::Wide;
namespace fs = std::filesystem;

class CPInfoItemTest : public ::testing::Test {
protected:
    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_dir;
};

// `field` ("Video;%BitRate%") of the file in bit/s as the mediainfo program gives it, reading
// the whole file when `wholeFile` (then it counts a Matroska file's blocks); 0 without one.
int64_t MediaInfoRate(const fs::path& file, const std::string& field, bool wholeFile) {
    std::vector<std::string> argv{"/usr/bin/mediainfo", "--Inform=" + field, file.string()};
    if (wholeFile) argv.insert(argv.begin() + 1, "--ParseSpeed=1");
    std::string out;
    if (testing_support::RunProgramCapture(argv, out) != 0) return 0;
    return std::atoll(out.c_str());
}

// 2 s of 320x240 pictures of `videoCodec` (empty: the container's default) with a tone of
// `audioCodec` (none when empty), in the container of `file`'s extension as ffmpeg writes it.
fs::path RatelessClip(const fs::path& file, const std::string& videoCodec, const std::string& audioCodec) {
    media_fixtures::ClipSpec spec;
    spec.videoCodec = videoCodec;
    spec.audio = !audioCodec.empty();
    spec.audioCodec = audioCodec;
    EXPECT_TRUE(media_fixtures::MakeClip(file, spec));
    return file;
}

// Rows of many clips whose lengths are read from their data: a suite of their own, so that none
// runs for minutes on a busy machine.
class CPInfoItemLengthTest : public CPInfoItemTest {};
// Recordings of one picture codec: eight recordings each, so that no test runs for minutes on a
// busy machine.
class CPInfoItemLengthlessTest : public CPInfoItemTest, public ::testing::WithParamInterface<const char*> {};

TEST_F(CPInfoItemTest, NewRowNamesItsSourceAndWaitsForItsFacts) {
    const fs::path file = CopyClip("h264-30.mp4", m_dir.path() / "我的 视频 [1] 100%.mp4");
    CPInfoItem item(Wide(file));
    EXPECT_EQ(item.title, L"我的 视频 [1] 100%");
    EXPECT_EQ(item.fileName, L"我的 视频 [1] 100%.mp4");
    EXPECT_EQ(item.path, Wide(file));
    EXPECT_EQ(item.sizeBytes, static_cast<int64_t>(fs::file_size(file)));
    EXPECT_FALSE(item.sizeText.empty());
    EXPECT_EQ(item.durationText, L"Loading...");
    EXPECT_EQ(item.resolutionText, L"Loading...");
    EXPECT_EQ(item.resultText, L"--");
    EXPECT_TRUE(item.outputFormatOk);
    EXPECT_EQ(item.mode, 1);
    EXPECT_EQ(item.percent, 70);
    EXPECT_EQ(item.state, VideoRowIdle);
    EXPECT_EQ(item.result, VideoResultNone);
    EXPECT_EQ(item.runResult, VideoRunPending);
    EXPECT_TRUE(item.stream.is_open());
    EXPECT_TRUE(item.IsInList());
    EXPECT_EQ(item.ReadinessForWorker(), MissionReadiness::Wait);

    CPInfoItem missing(Wide(m_dir.path() / "gone.mp4"));
    EXPECT_EQ(missing.sizeBytes, 0);
    EXPECT_FALSE(missing.stream.is_open());
}

TEST_F(CPInfoItemTest, LoadMediaInfoReadsEachKindOfClipOrRefusesIt) {
    const struct {
        const char* clip;
        const char* name;  // the copy's name
        int want;
        const wchar_t* resolution;
        int fpsNum;
        bool subtitles;
        bool keepFormat;
    } kCases[] = {
        {"h264-30.mp4", "a b.mp4", 0, L"320×240", 30, false, true},
        {"h264-15.mp4", "\"q\".mp4", 0, L"320×240", 15, false, true},
        {"subs.mkv", "字幕.mkv", 0, L"320×240", 30, true, true},
        {"anim.gif", "anim.gif", 0, L"160×120", 10, false, false},  // no bit rate, still accepted
        {"clip.wmv", "clip.wmv", 0, L"320×240", 25, false, false},
        {"phone.3gp", "phone.3gp", 0, L"176×144", 25, false, true},
        {"bad.mp4", "bad.mp4", -22, L"Loading...", 0, false, true},
        {"empty.mp4", "empty.mp4", -22, L"Loading...", 0, false, true},
        {"truncated.mp4", "truncated.mp4", -22, L"Loading...", 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CPInfoItem item(Wide(CopyClip(c.clip, m_dir.path() / c.name)));
        EXPECT_EQ(item.outputFormatOk, c.keepFormat);
        ASSERT_EQ(item.LoadMediaInfo(), c.want);
        EXPECT_EQ(item.resolutionText, c.resolution);
        EXPECT_EQ(item.frameRateNum, c.fpsNum);
        EXPECT_EQ(item.hasSubtitles, c.subtitles);
        if (c.want != 0) {
            EXPECT_FALSE(item.infoLoaded);
            EXPECT_EQ(item.durationText, L"Loading...");
            EXPECT_FALSE(item.stream.is_open());  // a refused file is not held open
            continue;
        }
        EXPECT_TRUE(item.infoLoaded);
        EXPECT_TRUE(item.hasVideo);
        EXPECT_GT(item.duration, 0.5);
        EXPECT_GT(item.audioKbps, 0);
        EXPECT_EQ(item.ReadinessForWorker(), MissionReadiness::Take);
        if (std::string(c.clip) != "anim.gif") {
            EXPECT_GT(item.videoKbps, 0);
        }
    }
}

TEST_F(CPInfoItemTest, LoudAudioAndLengthAreRead) {
    CPInfoItem item(Wide(Clip("loud.mp4")));
    ASSERT_EQ(item.LoadMediaInfo(), 0);
    EXPECT_GT(item.audioKbps, 150);  // above what the mission keeps
    EXPECT_EQ(item.durationText, L"00:00:02");
    EXPECT_EQ(item.width, 320);
    EXPECT_EQ(item.height, 240);
}

// A small file whose container states no stream rate (Matroska and WebM as ffmpeg writes them)
// is listed at the rates of its packets, as MediaInfo counts them reading the whole file, and
// MediaInfo is not asked. MediaInfo's own quick reading differs: it takes a sound header's nominal
// rate and gives the pictures the rest of the file, or gives no rate at all.
TEST_F(CPInfoItemTest, SmallFilesStatingNoRatesAreListedAtTheirPacketsRatesWithoutMediaInfo) {
    const struct {
        const char* name;
        const char* videoCodec;  // empty: the container's default
        const char* audioCodec;  // empty: no sound
        bool audioCounted;       // MediaInfo counts the sound's blocks reading the whole file
    } kCases[] = {
        {"h264 aac.mkv", "", "aac", true},
        {"h264 vorbis.mkv", "", "libvorbis", false},  // the listing benchmark's clip
        {"pictures only.mkv", "", "", false},
        {"vp9 opus.webm", "", "libopus", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = RatelessClip(m_dir.path() / c.name, c.videoCodec, c.audioCodec);
        ASSERT_LE(int64_t(fs::file_size(file)), MediaProbe::kWholeReadBytes);
        MediaInfoProber::Shared().Stop();
        const int starts = MediaInfoProber::Shared().Starts();
        CPInfoItem item(Wide(file));
        ASSERT_EQ(item.LoadMediaInfo(), 0);
        EXPECT_EQ(MediaInfoProber::Shared().Starts(), starts);
        const double video = double(MediaInfoRate(file, "Video;%BitRate%", true)) / 1000;
        ASSERT_GT(video, 0);
        EXPECT_NEAR(double(item.videoKbps), video, 0.03 * video);
        if (c.audioCodec[0] == 0) continue;
        if (c.audioCounted) {
            const double audio = double(MediaInfoRate(file, "Audio;%BitRate%", true)) / 1000;
            ASSERT_GT(audio, 0);
            EXPECT_NEAR(item.audioKbps, audio, 0.03 * audio);
        } else {
            EXPECT_GT(item.audioKbps, 0);
        }
    }
}

// A file past the size read whole keeps asking MediaInfo for the rates its container leaves
// unknown: raw pictures in Matroska state none (MediaInfo gives them the file's rest beside the
// sound's nominal rate).
TEST_F(CPInfoItemTest, FilesPastTheWholeReadAskMediaInfoForTheirRates) {
    const fs::path file = RatelessClip(m_dir.path() / "raw.mkv", "rawvideo", "libvorbis");
    ASSERT_GT(int64_t(fs::file_size(file)), MediaProbe::kWholeReadBytes);
    MediaInfoProber::Shared().Stop();
    const int starts = MediaInfoProber::Shared().Starts();
    CPInfoItem item(Wide(file));
    ASSERT_EQ(item.LoadMediaInfo(), 0);
    EXPECT_EQ(MediaInfoProber::Shared().Starts(), starts + 1);
    EXPECT_EQ(item.videoKbps, MediaInfoRate(file, "Video;%BitRate%", false) / 1000);
}

// Clips whose times start at 10 h load like the same clip starting at 0: their length and rates
// run from the first stamp, not from 0.
TEST_F(CPInfoItemLengthTest, ClipsWhoseTimesStartLateLoadWithTheirOwnLengthAndRates) {
    CPInfoItem plain(Wide(Clip("h264-30.mp4")));
    ASSERT_EQ(plain.LoadMediaInfo(), 0);
    for (const char* clip : {"late.mp4", "late.mkv"}) {
        SCOPED_TRACE(clip);
        CPInfoItem item(Wide(Clip(clip)));
        ASSERT_EQ(item.LoadMediaInfo(), 0);
        EXPECT_NEAR(item.duration, 2.0, 0.1);
        EXPECT_EQ(item.durationText, L"00:00:02");
        EXPECT_NEAR(double(item.videoKbps), double(plain.videoKbps), 0.2 * double(plain.videoKbps));
        EXPECT_NEAR(item.audioKbps, plain.audioKbps, 0.2 * plain.audioKbps);
        EXPECT_EQ(item.frameRateNum, 30);
    }
}

// A recording that states no length (written live or as to a pipe) is listed with the length of
// its data, and its rates follow from it.
TEST_F(CPInfoItemLengthTest, RecordingsWithoutAStatedLengthLoadWithTheLengthOfTheirData) {
    for (const char* clip : {"live.mkv", "live.webm", "piped.avi"}) {
        SCOPED_TRACE(clip);
        CPInfoItem item(Wide(Clip(clip)));
        ASSERT_EQ(item.LoadMediaInfo(), 0);
        EXPECT_NEAR(item.duration, 2.0, 0.1);
        EXPECT_EQ(item.durationText, L"00:00:02");
        EXPECT_GT(item.videoKbps, 0);
        EXPECT_EQ(item.ReadinessForWorker(), MissionReadiness::Take);
    }
}

// The same whatever the codecs: where some streams state a rate and the pictures state none
// (PCM sound beside MJPEG, raw or FFV1 pictures), FFmpeg guesses a length from those rates alone,
// two to nine times too long. The row lists the length of the data, and its rates, and so the
// size it estimates, follow from that length.
TEST_P(CPInfoItemLengthlessTest, IsListedAtItsOwnLengthWhateverItsSoundCodec) {
    const std::string videoCodec = GetParam();
    for (const char* audioCodec : {"pcm_s16le", "flac", "aac", "libopus"}) {
        for (const bool live : {false, true}) {
            const std::string name = videoCodec + "-" + audioCodec + (live ? "-live" : "-piped") + ".mkv";
            SCOPED_TRACE(name);
            const fs::path file = m_dir.path() / name;
            ASSERT_TRUE(video_test::MakeLengthlessRecording(file, videoCodec, audioCodec, live));
            CPInfoItem item(Wide(file));
            ASSERT_EQ(item.LoadMediaInfo(), 0);
            EXPECT_NEAR(item.duration, 3.0, 0.1);
            EXPECT_EQ(item.durationText, L"00:00:03");
            // The rates spread over the listed length make up the file.
            const double listedBytes = (double(item.videoKbps) + item.audioKbps) * 1000 / 8 * item.duration;
            EXPECT_NEAR(listedBytes / double(fs::file_size(file)), 1.0, 0.1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecordingsWithoutAStatedLength, CPInfoItemLengthlessTest,
                         ::testing::Values("mjpeg", "rawvideo", "ffv1", "libx264"));

// An ASF header's file properties object: where it starts in `asf`, npos when it has none.
size_t AsfFileProperties(const std::string& asf) {
    const char guid[16] = {'\xA1', '\xDC', '\xAB', '\x8C', '\x47', '\xA9', '\xCF', '\x11',
                           '\x8E', '\xE4', '\x00', '\xC0', '\x0C', '\x20', '\x53', '\x65'};
    return asf.find(std::string(guid, sizeof guid));
}

uint64_t Le64(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// An ASF copy is listed at the length it converts to, or it fails as damaged. A copy cut short
// is listed at its header's play length less the preroll, and a copy short of only its last
// second converts at about that length; a broadcast's header length cannot be trusted, so a
// broadcast is listed at the length of its data.
TEST_F(CPInfoItemLengthTest, AsfCopiesAreListedAtTheLengthTheyConvertTo) {
    // About 6 MiB: a whole broadcast's length is read from its end only.
    video_test::ClipSpec spec = video_test::Spec(640, 480, 25, true, "wmv2", {"-b:v", "4M"});
    spec.seconds = 12;
    spec.audioCodec = "wmav2";
    const fs::path made = m_dir.path() / "made.wmv";
    ASSERT_TRUE(media_fixtures::MakeClip(made, spec));
    const std::string whole = testing_support::TempDir::ReadFile(made);
    const size_t properties = AsfFileProperties(whole);
    ASSERT_NE(properties, std::string::npos);
    // Play length in 100 ns units with the preroll in it, preroll in ms.
    const double stated = double(Le64(whole, properties + 64)) / 1e7 - double(Le64(whole, properties + 80)) / 1e3;
    ASSERT_GT(Le64(whole, properties + 80), 0u) << "FFmpeg writes a preroll";
    std::string broadcast = whole;
    broadcast[properties + 88] = char(broadcast[properties + 88] | 1);
    const struct {
        const char* name;
        const std::string& bytes;
        double kept;    // share of the bytes the copy keeps
        bool damaged;   // the conversion fails as damaged
        double listed;  // > 0: the listed length (within 0.1 s); 0: the converted result's
    } kCases[] = {
        {"half.wmv", whole, 0.5, true, stated},
        {"last-second-short.wmv", whole, 11.0 / 12, false, stated},
        {"broadcast-half.wmv", broadcast, 0.5, false, 0},
        {"broadcast.wmv", broadcast, 1.0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir.path() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes.substr(0, size_t(double(c.bytes.size()) * c.kept));
        CPInfoItem item(Wide(file));
        ASSERT_EQ(item.LoadMediaInfo(), 0);
        if (c.listed > 0) { EXPECT_NEAR(item.duration, c.listed, 0.1); }
        const fs::path out = m_dir.path() / (std::string(c.name) + ".mp4");
        MediaConverter converter;
        const int result = converter.Run(file.string(), out.string(), EngineOptions{});
        if (c.damaged) {
            EXPECT_EQ(result, AVERROR_INVALIDDATA);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_NEAR(item.duration, media_fixtures::ProbeDuration(out), c.listed > 0 ? 2.0 : 0.3);
    }
}

TEST_F(CPInfoItemTest, ReleasedRowIsNotProbedAndKeepsLoading) {
    CPInfoItem item(Wide(Clip("h264-30.mp4")));
    item.Release();
    EXPECT_FALSE(item.IsInList());
    EXPECT_EQ(item.LoadMediaInfo(), -22);
    EXPECT_EQ(item.resolutionText, L"Loading...");
    EXPECT_EQ(item.ReadinessForWorker(), MissionReadiness::Drop);
    CPInfoItem noPath(L"");
    EXPECT_EQ(noPath.LoadMediaInfo(), -22);
}

// The probe's record when it gives no video bit rate: the rate comes from size and duration.
TEST_F(CPInfoItemTest, MissingVideoRateIsEstimatedFromSizeAndDuration) {
    const struct {
        const char* what;
        int64_t videoKbps;
        double duration;
        int64_t size;
        bool audio;
        double audioKbps;
        int64_t want;
        double wantAudio;
    } kCases[] = {
        {"audio without rate counts 64", 0, 100, 12500000, true, 0, 936, 64},
        {"no audio: everything is video", 0, 100, 12500000, false, 0, 1000, 0},
        {"audio rate known", 0, 100, 12500000, true, 192, 808, 192},
        {"negative audio rate counts 64", 0, 100, 12500000, true, -5, 936, 64},
        {"rate from the probe stays", 2500, 100, 12500000, true, 0, 2500, 0},
        {"no duration: nothing to say", 0, 0, 12500000, true, 0, 0, 0},
        {"audio above the total leaves 0", 0, 100, 500000, true, 128, 0, 128},
        {"fractions are cut", 0, 3, 1000000, false, 0, 2666, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MediaFileInfo info;
        info.firstVideo.bitRate = c.videoKbps;
        info.duration = c.duration;
        info.fileSize = c.size;
        info.hasAudio = c.audio;
        info.firstAudio.bitRate = c.audioKbps;
        EXPECT_EQ(CPInfoItem::ResolveVideoKbps(info), c.want);
        EXPECT_EQ(info.firstVideo.bitRate, c.want);
        EXPECT_EQ(info.firstAudio.bitRate, c.wantAudio);
    }
}

TEST_F(CPInfoItemTest, ManagerHooksMoveTheRowBetweenItsStates) {
    CPInfoItem item(Wide(Clip("h264-30.mp4")));
    item.progress = 40;
    item.result = VideoResultFailed;
    item.MarkQueued();
    EXPECT_EQ(item.state, VideoRowWorking);
    EXPECT_EQ(item.result, VideoResultNone);
    EXPECT_EQ(item.progress, 0);
    item.resultText = L"1.0 MB";
    item.ResetQueued();
    EXPECT_EQ(item.state, VideoRowIdle);
    EXPECT_EQ(item.resultText, L"--");

    item.state = VideoRowFinished;
    item.result = VideoResultFailed;
    item.errorCode = -3;
    item.errorText = L"x";
    item.runResult = VideoRunFailed;
    item.progress = 100;
    item.ResetForStart();
    EXPECT_EQ(item.state, VideoRowIdle);
    EXPECT_EQ(item.result, VideoResultNone);
    EXPECT_EQ(item.progress, 0);
    EXPECT_EQ(item.runResult, VideoRunPending);
    EXPECT_EQ(item.errorCode, 0);
    EXPECT_TRUE(item.errorText.empty());
    EXPECT_EQ(item.resultText, L"--");
}

TEST_F(CPInfoItemTest, MissionResultFollowsCancelErrorTextAndWhatTheRowShows) {
    const struct {
        const char* what;
        bool cancelled;
        bool runFailed;
        int32_t state;
        int32_t result;
        const wchar_t* errorText;
        int32_t wantRun;
        int32_t wantResult;
        bool wantGeneralText;
    } kCases[] = {
        {"success", false, false, VideoRowFinished, VideoResultSucceeded, L"", VideoRunSucceeded, VideoResultSucceeded, false},
        {"failure with a reason", false, true, VideoRowFinished, VideoResultFailed, L"why", VideoRunFailed,
         VideoResultFailed, false},
        {"failure without a reason", false, true, VideoRowWorking, VideoResultNone, L"", VideoRunFailed,
         VideoResultFailed, true},
        {"cancelled while running", true, true, VideoRowIdle, VideoResultNone, L"stop", VideoRunCancelled,
         VideoResultNone, false},
        {"cancel after the row was decided", true, false, VideoRowFinished, VideoResultSucceeded, L"",
         VideoRunSucceeded, VideoResultSucceeded, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CPInfoItem item(L"");
        item.state = c.state;
        item.result = c.result;
        item.errorText = c.errorText;
        item.SetMissionResult(c.cancelled, c.runFailed);
        EXPECT_EQ(item.runResult, c.wantRun);
        EXPECT_EQ(item.result, c.wantResult);
        if (c.wantGeneralText) {
            EXPECT_EQ(item.errorText, video_test::VideoEnvironment::Tr(L"处理失败"));
            EXPECT_EQ(item.errorCode, -1);
            EXPECT_EQ(item.state, VideoRowFinished);
        }
    }
}

// Rows hold no descriptor: a list far longer than the descriptors left loads, each row knowing
// its source opens, and a descriptor is still there for the work that follows.
TEST_F(CPInfoItemTest, RowsHoldNoDescriptor) {
    const fs::path clip = Clip("h264-15.mp4");
    std::vector<fs::path> links;
    for (int i = 0; i < 100; ++i) {
        links.push_back(m_dir.path() / ("clip " + std::to_string(i) + ".mp4"));
        fs::create_hard_link(clip, links.back());
    }
    std::vector<std::shared_ptr<CPInfoItem>> rows;
    std::vector<int> loaded;
    bool stillOpens = false;
    {
        const testing_support::ScopedDescriptorLimit limit(32);
        ASSERT_TRUE(limit.lowered());
        for (const fs::path& link : links) {
            rows.push_back(std::make_shared<CPInfoItem>(Wide(link)));
            loaded.push_back(rows.back()->LoadMediaInfo());
        }
        const int fd = ::open(m_dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        stillOpens = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(stillOpens);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(loaded[i], 0) << i;
        EXPECT_TRUE(rows[i]->stream.is_open()) << i;
    }
}

// A probe that found no descriptor free says so: the file itself was never looked at.
TEST_F(CPInfoItemTest, NoDescriptorLeftIsNotAFailedProbe) {
    CPInfoItem item(Wide(Clip("h264-15.mp4")));
    int loaded = 0;
    {
        const testing_support::ScopedDescriptorLimit none(0);
        ASSERT_TRUE(none.lowered());
        loaded = item.LoadMediaInfo();
    }
    EXPECT_EQ(loaded, -EMFILE);
    EXPECT_FALSE(item.infoLoaded);
}

// A list longer than Linux's usual soft limit of open files loads, start-up having raised that
// limit as far as it may.
TEST_F(CPInfoItemTest, FourHundredRowsLoadUnderALowSoftLimitOnceStartUpRaisedIt) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1024) GTEST_SKIP() << "hard limit " << limit.rlim_max;
    const fs::path clip = Clip("h264-15.mp4");
    std::vector<fs::path> links;
    for (int i = 0; i < 400; ++i) {
        links.push_back(m_dir.path() / ("clip " + std::to_string(i) + ".mp4"));
        fs::create_hard_link(clip, links.back());
    }
    // A forked child starts from here and leaves the clips and links to this process to remove;
    // only a process with other threads needs the child that runs the test again from the start.
    const auto threads = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, threads == 1 ? "fast" : "threadsafe");
    EXPECT_EXIT(
        {
            rlimit low = limit;
            low.rlim_cur = 256;
            if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
            _setmaxstdio(8192);  // what start-up does first
            std::vector<std::shared_ptr<CPInfoItem>> rows;
            for (const fs::path& link : links) {
                rows.push_back(std::make_shared<CPInfoItem>(Wide(link)));
                if (rows.back()->LoadMediaInfo() != 0 || !rows.back()->stream.is_open()) _exit(3);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
