#include "CVVideoCompressMission.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "ChildProgram.h"
#include "KillAtStep.h"
#include "ListText.h"
#include "MessagePump.h"
#include "NameSwapper.h"
#include "ProcessScratch.h"
#include "ScopedDescriptorLimit.h"
#include "ScopedEnv.h"
#include "Utf.h"
#include "VideoTestSupport.h"

namespace {

namespace fs = std::filesystem;
using video_test::Clip;
using video_test::CopyClip;
using video_test::FileBytes;
using video_test::FilesIn;
using video_test::LoadedRow;
using video_test::VideoEnvironment;
using video_test::Wide;
using Mission = CVVideoCompressMission;
using Names = std::vector<std::string>;
using Options = std::map<std::string, std::string>;

class CVVideoCompressMissionTest : public ::testing::Test {
protected:
    CVVideoCompressMissionTest() {
        settings.outdir = Wide(m_out.path()) + L"/";
        settings.outputType = 1;
    }

    // A row over a copy of the clip in m_in.
    std::shared_ptr<CPInfoItem> Row(const std::string& clip, const std::string& name, int64_t rate, int mode = 1) {
        return LoadedRow(CopyClip(clip, m_in.path() / name), rate, mode);
    }

    // The row failed, has no output and nothing is left in the output folder.
    void ExpectFailedWithNothingLeft(const CPInfoItem& row) const {
        EXPECT_EQ(row.result, VideoResultFailed);
        EXPECT_EQ(row.state, VideoRowFinished);
        EXPECT_TRUE(row.outputPath.empty());
        EXPECT_TRUE(FilesIn(m_out.path()).empty());
    }

    VideoEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    CVVideoOutParam settings;
};

// Stands in for the engine: writes a result of the source's size plus `delta` bytes.
class SizedResultMission : public Mission {
public:
    SizedResultMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings, int64_t delta)
        : Mission(std::move(item), settings), m_delta(delta) {}

protected:
    int RunConverter(const std::string& source, const std::string& output, const EngineOptions&) override {
        video_test::WriteBytes(output, std::string(fs::file_size(source) + m_delta, 'x'));
        return 0;
    }

private:
    const int64_t m_delta;
};

// A result larger than the source.
class GrowingMission : public SizedResultMission {
public:
    GrowingMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings)
        : SizedResultMission(std::move(item), settings, 1000) {}
};

// The same, and removes the source, so the copy that should replace the output cannot be made.
class SourceLosingMission : public GrowingMission {
public:
    using GrowingMission::GrowingMission;

protected:
    int RunConverter(const std::string& source, const std::string& output, const EngineOptions& options) override {
        const int code = GrowingMission::RunConverter(source, output, options);
        fs::remove(source);
        return code;
    }
};

// Stands in for the engine: notes where it was told to write and what the output folder held
// meanwhile, then writes a small result.
class WatchingMission : public Mission {
public:
    using Mission::Mission;
    fs::path told;
    Names seen;

    fs::path hidden;
    std::string format;

protected:
    int RunConverter(const std::string&, const std::string& output, const EngineOptions& options) override {
        told = output;
        hidden = fs::read_symlink(told);
        format = options.formatName;
        seen = FilesIn(hidden.parent_path());
        video_test::WriteBytes(output, "small");
        return 0;
    }
};

// ffprobe's names for the container of `file` ("matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2").
std::string ProbeFormatName(const fs::path& file) {
    std::string out;
    if (!media_fixtures::RunFfprobe({"-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", file.string()},
                                    out))
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The luma of frame `index` of `file`, row by row, `width` bytes a row.
std::string GrayFrame(const fs::path& file, int index, const fs::path& scratch) {
    if (!media_fixtures::RunFfmpeg({"-i", file.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", scratch.string()}))
        return {};
    return FileBytes(scratch);
}

// Stands in for an engine that ends without a record: with a code, or with 0 and an empty file.
class SilentEngineMission : public Mission {
public:
    SilentEngineMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings, int code)
        : Mission(std::move(item), settings), m_code(code) {}

protected:
    int RunConverter(const std::string&, const std::string& output, const EngineOptions&) override {
        video_test::WriteBytes(output, "");
        return m_code;
    }

private:
    const int m_code;
};

// Missions converting sources of every kind, and their progress, run as suites of their own, so
// that none runs for minutes on a busy machine.
class CVVideoCompressMissionSourceTest : public CVVideoCompressMissionTest {};
class CVVideoCompressMissionProgressTest : public CVVideoCompressMissionTest {};

TEST_F(CVVideoCompressMissionTest, AnEngineEndWithoutARecordOrWithoutOutputStillFailsWithAReason) {
    const struct {
        const char* what;
        int code;
        int wantCode;
    } kCases[] = {
        {"error code, no record", -22, -22},
        {"success, empty output", 0, -5},  // AVERROR(EIO)
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto row = Row("h264-15.mp4", "a.mp4", 200000);
        SilentEngineMission mission(row, settings, c.code);
        EXPECT_EQ(mission.Run(), c.wantCode);
        EXPECT_EQ(row->errorCode, c.wantCode);
        EXPECT_EQ(row->errorText.rfind(VideoEnvironment::Tr(L"错误模块:") + L"MediaConverter::Run" +
                                           VideoEnvironment::Tr(L" 错误信息:"),
                                       0),
                  0u)
            << row->errorText;
        EXPECT_GT(row->errorText.size(), VideoEnvironment::Tr(L"错误模块:MediaConverter::Run 错误信息:").size());
        ExpectFailedWithNothingLeft(*row);
    }
}

TEST_F(CVVideoCompressMissionTest, EngineOptionsFollowTheRowsModeRatesAndFrameRate) {
    const struct {
        const char* what;
        int mode;
        int fpsNum, fpsDen, percent;
        double audioKbps;
        Options codecOptions;
        double scale;
        double audio;
    } kCases[] = {
        {"speed first, 30 fps at 60 %", 0, 30, 1, 60, 320, {{"preset", "veryfast"}, {"tune", "zerolatency"}}, 0.8, 128},
        {"balanced, 25 fps at 100 %", 1, 25, 1, 100, 96, {{"preset", "medium"}}, 1.0, 96},
        {"quality first, 15 fps", 2, 15, 1, 10, 128, {{"preset", "veryslow"}, {"tune", "film"}}, 1.0, 128},
        {"unknown mode", 7, 12, 1, 60, 64, {}, 1.0, 64},
        {"NTSC at 50 %", 1, 30000, 1001, 50, 128, {{"preset", "medium"}}, (50 * (30000.0 / 1001 - 15) / 100 + 15) / (30000.0 / 1001), 128},
        {"unknown frame rate", 1, 0, 0, 60, 128, {{"preset", "medium"}}, 1.0, 128},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Mission::RowSettings row;
        row.mode = c.mode;
        row.percent = c.percent;
        row.frameRateNum = c.fpsNum;
        row.frameRateDen = c.fpsDen;
        row.audioKbps = c.audioKbps;
        row.targetVideoBitRate = 1500000;
        row.hasSubtitles = true;
        const EngineOptions o = Mission::MakeEngineOptions(row, false);
        EXPECT_EQ(o.videoCodecOptions, c.codecOptions);
        EXPECT_DOUBLE_EQ(o.frameRateScale, c.scale);
        EXPECT_DOUBLE_EQ(o.audioKbps, c.audio);
        EXPECT_EQ(o.videoBitRate, 1500000);
        EXPECT_EQ(o.sampleRate, 44100);
        EXPECT_EQ(o.qualityLevel, 0);
        EXPECT_FALSE(o.allowStreamCopy);
        EXPECT_FALSE(o.useHardware);
        EXPECT_TRUE(o.enableSubtitles);
        EXPECT_TRUE(o.formatName.empty());
        EXPECT_EQ(o.width, -1);
        EXPECT_EQ(o.height, -1);
        EXPECT_EQ(o.progressInterval, 10);
        EXPECT_EQ(o.codecIds[0], 27);  // H.264: Debian's FFmpeg has libx264
    }
    EXPECT_TRUE(Mission::MakeEngineOptions({}, true).useHardware);
}

TEST_F(CVVideoCompressMissionTest, ExtensionKeepsAWritableContainerOnlyWhenAsked) {
    const struct {
        int outputFormat;
        const wchar_t* source;
        const wchar_t* want;
    } kCases[] = {
        {2, L"/v/a.mkv", L"mkv"}, {2, L"/v/a.MOV", L"MOV"}, {2, L"/v/a.wmv", L"mp4"},
        {2, L"/v/a.gif", L"mp4"}, {0, L"/v/a.mkv", L"mp4"}, {2, L"/v/a.3gp", L"3gp"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        CPInfoItem row(c.source);
        EXPECT_EQ(Mission::OutputExtension(c.outputFormat, row.outputFormatOk, c.source), c.want);
    }
}

TEST_F(CVVideoCompressMissionTest, ErrorTextNamesTheFailingCallOnlyWhenTheRecordHasOne) {
    EngineError error{-2, "MCDeMuxerBase::Open", "文件不存在"};
    EXPECT_EQ(Mission::FormatErrorText(error),
              VideoEnvironment::Tr(L"错误模块:") + L"MCDeMuxerBase::Open" + VideoEnvironment::Tr(L" 错误信息:") + L"文件不存在");
    EXPECT_EQ(Mission::FormatErrorText({-2, "", "x"}), L"");
    EXPECT_EQ(Mission::FormatErrorText({-2, "A::B", ""}), L"");
}

TEST_F(CVVideoCompressMissionTest, EachModeGivesASmallerH264AacMp4) {
    const uint64_t sourceSize = fs::file_size(Clip("loud.mp4"));
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        const std::string name = "m" + std::to_string(mode);
        const auto row = Row("loud.mp4", name + ".mp4", 300000, mode);
        Mission mission(row, settings);
        EXPECT_EQ(row->state, VideoRowWorking);
        EXPECT_EQ(mission.Run(), 0);
        const fs::path out = m_out.path() / (name + ".mp4");
        EXPECT_EQ(row->outputPath, Wide(out));
        EXPECT_EQ(row->state, VideoRowFinished);
        EXPECT_EQ(row->result, VideoResultSucceeded);
        EXPECT_EQ(row->progress, 100);
        EXPECT_TRUE(row->errorText.empty());
        ASSERT_TRUE(fs::exists(out));
        EXPECT_LT(fs::file_size(out), sourceSize);
        EXPECT_EQ(row->resultText, FormatFileSize(fs::file_size(out)).str());
        const auto streams = video_test::ProbeStreams(out);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].rfind("h264:video:", 0), 0u) << streams[0];
        EXPECT_EQ(streams[1].rfind("aac:audio:44100:", 0), 0u) << streams[1];
        EXPECT_LE(std::stol(streams[1].substr(streams[1].rfind(':') + 1)), 130000) << streams[1];
    }
    EXPECT_EQ(FileBytes(m_in.path() / "m0.mp4"), FileBytes(Clip("loud.mp4")));  // the source is untouched
}

TEST_F(CVVideoCompressMissionTest, AResultThatIsNotSmallerGivesWayToTheSourcesBytes) {
    const auto row = Row("low.mp4", "low.mp4", 4000000);
    Mission mission(row, settings);
    EXPECT_EQ(mission.Run(), 0);
    const fs::path out = m_out.path() / "low.mp4";
    EXPECT_EQ(FileBytes(out), FileBytes(Clip("low.mp4")));
    EXPECT_EQ(row->result, VideoResultSucceeded);
    EXPECT_EQ(row->state, VideoRowFinished);
    EXPECT_EQ(row->progress, 100);
    EXPECT_EQ(row->outputPath, Wide(out));
    EXPECT_EQ(FilesIn(m_out.path()), Names{"low.mp4"});
}

TEST_F(CVVideoCompressMissionTest, OnlyAResultSmallerThanItsSourceIsKept) {
    const std::string source = FileBytes(Clip("h264-15.mp4"));
    const struct {
        int64_t delta;  // the result's size less the source's
        bool kept;
    } kCases[] = {{-1, true}, {0, false}, {1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.delta);
        const std::string name = "size" + std::to_string(c.delta + 1) + ".mp4";
        const auto row = Row("h264-15.mp4", name, 200000);
        SizedResultMission mission(row, settings, c.delta);
        EXPECT_EQ(mission.Run(), 0);
        const fs::path out = m_out.path() / name;
        // Printing the bytes would bury the report: their size and whether they are the source's.
        EXPECT_EQ(fs::file_size(out), source.size() + (c.kept ? c.delta : 0));
        EXPECT_EQ(FileBytes(out) == source, !c.kept);
        EXPECT_EQ(row->result, VideoResultSucceeded);
        EXPECT_EQ(row->outputPath, Wide(out));
    }
}

TEST_F(CVVideoCompressMissionTest, TakenNamesGetANumberAndTheProductFolderIsMadeBesideTheSource) {
    video_test::WriteBytes(m_out.path() / "a.mp4", "taken");
    const auto first = Row("h264-15.mp4", "a.mp4", 200000);
    Mission(first, settings).Run();
    EXPECT_EQ(first->outputPath, Wide(m_out.path() / "a(1).mp4"));
    EXPECT_EQ(FilesIn(m_out.path()), (Names{"a(1).mp4", "a.mp4"}));

    GlobalSetting::Instance().doneCreatDir = true;
    settings.outputType = 0;
    const auto beside = Row("h264-15.mp4", "sub/b.mp4", 200000);
    EXPECT_EQ(Mission(beside, settings).Run(), 0);
    EXPECT_EQ(beside->outputPath, Wide(m_in.path() / "sub" / "PelloraRODiver" / "b.mp4"));
    EXPECT_TRUE(fs::exists(m_in.path() / "sub" / "PelloraRODiver" / "b.mp4"));
}

TEST_F(CVVideoCompressMissionTest, ABlockedOutputFolderFailsTheRowWithoutTheEngine) {
    video_test::WriteBytes(m_out.path() / "blocked", "a file where the folder should be");
    settings.outdir = Wide(m_out.path() / "blocked") + L"/";
    const auto row = Row("h264-15.mp4", "a.mp4", 200000);
    Mission mission(row, settings);
    EXPECT_EQ(mission.Run(), -22);
    EXPECT_EQ(row->errorCode, -3);
    EXPECT_EQ(row->errorText, VideoEnvironment::Tr(L"输出路径错误"));
    EXPECT_EQ(row->state, VideoRowFinished);
    EXPECT_EQ(row->result, VideoResultFailed);
    EXPECT_EQ(row->progress, 0);
    EXPECT_TRUE(row->outputPath.empty());
    EXPECT_EQ(FilesIn(m_out.path()), Names{"blocked"});
}

TEST_F(CVVideoCompressMissionTest, NoDescriptorLeftFailsTheRowAsSuchNotAsItsOutputFolder) {
    const auto row = Row("h264-15.mp4", "a.mp4", 200000);
    Mission mission(row, settings);
    {
        const testing_support::ScopedDescriptorLimit none(0);
        ASSERT_TRUE(none.lowered());
        EXPECT_EQ(mission.Run(), -22);
    }
    EXPECT_EQ(row->errorCode, -3);
    EXPECT_EQ(row->errorText, VideoEnvironment::Tr(L"文件资源耗尽"));
    EXPECT_EQ(row->result, VideoResultFailed);
    EXPECT_TRUE(row->outputPath.empty());
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

// A result larger than the source, after which the descriptors are used up until the test lets
// go: none is left, or (`evenAfterCloses`) none can be had even from ones closed later.
class DescriptorsUsedUpMission : public GrowingMission {
public:
    DescriptorsUsedUpMission(std::shared_ptr<CPInfoItem> item, const CVVideoOutParam& settings, bool evenAfterCloses)
        : GrowingMission(std::move(item), settings), m_evenAfterCloses(evenAfterCloses) {}
    std::unique_ptr<testing_support::ScopedDescriptorLimit> limit;

protected:
    int RunConverter(const std::string& source, const std::string& output, const EngineOptions& options) override {
        const int code = GrowingMission::RunConverter(source, output, options);
        using Limit = testing_support::ScopedDescriptorLimit;
        limit = m_evenAfterCloses ? std::make_unique<Limit>(Limit::NoneEvenAfterCloses{}) : std::make_unique<Limit>(0);
        return code;
    }

private:
    const bool m_evenAfterCloses;
};

// A result larger than the source gives way to a copy of the source: when no descriptor is left
// to begin that copy, the row says so, whichever step could not have one.
TEST_F(CVVideoCompressMissionTest, AKeptCopyWithoutADescriptorLeftFailsTheRowAsSuch) {
    settings.OutputFormat = CVVideoOutParam::kAlwaysMp4;
    const struct {
        const char* name;
        bool evenAfterCloses;
        int code;  // Run's and the row's
    } kCases[] = {
        // The copy goes under the source's extension, in a file of its own that cannot be made.
        {"a.mkv", true, Mission::kNoOutputFolder},
        // The descriptors the result gave back make that file (the record that lists it is open
        // already), but the source cannot be opened to fill it.
        {"b.mkv", false, Mission::kCopyFailedCode},
        // The copy goes over the result; the source cannot be opened.
        {"c.mp4", false, Mission::kCopyFailedCode},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto row = Row("h264-15.mp4", c.name, 200000);
        DescriptorsUsedUpMission mission(row, settings, c.evenAfterCloses);
        const int code = mission.Run();
        ASSERT_TRUE(mission.limit && mission.limit->lowered());
        mission.limit.reset();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(row->errorCode, c.code == Mission::kNoOutputFolder ? Mission::kOutputPathCode : c.code);
        EXPECT_EQ(row->errorText, VideoEnvironment::Tr(L"文件资源耗尽"));
        ExpectFailedWithNothingLeft(*row);
    }
}

TEST_F(CVVideoCompressMissionTest, ACancelWhileTheEngineRunsLeavesNoFile) {
    const auto row = Row("long.mp4", "long.mp4", 1000000, 2);
    Mission mission(row, settings);
    int code = 0;
    std::thread worker([&] { code = mission.Run(); });
    // Deadlock guard only: the engine reports progress within its first packets.
    ASSERT_TRUE(win32::WaitServingSentMessages([&] { return row->progress > 0; }, 60000));
    EXPECT_TRUE(mission.Cancel());
    EXPECT_EQ(row->state, VideoRowIdle);
    worker.join();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(row->state, VideoRowIdle);
    EXPECT_EQ(row->result, VideoResultNone);
    EXPECT_EQ(row->errorCode, -1);
    EXPECT_EQ(row->errorText, VideoEnvironment::Tr(L"用户停止"));
    EXPECT_TRUE(row->outputPath.empty());
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
    // A cancel after the run changes nothing.
    EXPECT_TRUE(mission.Cancel());
    EXPECT_EQ(row->state, VideoRowIdle);
}

namespace {

// The real engine; notes the highest percent the row is given once `watching` is set.
class CancelWatchingMission : public Mission {
public:
    using Mission::Mission;
    std::atomic<bool> watching{false};
    std::atomic<int64_t> mostWhileWatching{-1};

    bool OnProgress(const std::wstring& name, int64_t done, int64_t total) override {
        if (watching && total > 0) mostWhileWatching = std::max<int64_t>(mostWhileWatching, done * 100 / total);
        return Mission::OnProgress(name, done, total);
    }
};

}  // namespace

TEST_F(CVVideoCompressMissionTest, ACancelStopsTheEngineNotOnlyTheRow) {
    const auto row = Row("long.mp4", "long.mp4", 1000000, 2);
    CancelWatchingMission mission(row, settings);
    std::atomic<bool> ended{false};
    int code = 0;
    std::thread worker([&] {
        code = mission.Run();
        ended = true;
    });
    ASSERT_TRUE(win32::WaitServingSentMessages([&] { return row->progress > 0; }, 60000));
    mission.watching = true;
    EXPECT_TRUE(mission.Cancel());
    // Deadline only to tell a hang: an engine left running would encode the whole clip first.
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return ended.load(); }, 60000));
    worker.join();
    EXPECT_EQ(code, -1);
    // The engine reports nothing near the end of a run it no longer does.
    EXPECT_LT(mission.mostWhileWatching.load(), 90);
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CVVideoCompressMissionTest, ACancelAfterTheRowWasDecidedChangesNothing) {
    const auto row = Row("h264-15.mp4", "a.mp4", 200000);
    Mission mission(row, settings);
    EXPECT_EQ(mission.Run(), 0);
    EXPECT_TRUE(mission.Cancel());
    EXPECT_EQ(row->state, VideoRowFinished);
    EXPECT_EQ(row->result, VideoResultSucceeded);
    EXPECT_EQ(row->outputPath, Wide(m_out.path() / "a.mp4"));
    EXPECT_TRUE(fs::exists(m_out.path() / "a.mp4"));
}

TEST_F(CVVideoCompressMissionTest, AFailedCopyOfTheSourceLeavesNothing) {
    const auto row = Row("h264-15.mp4", "a.mp4", 200000);
    SourceLosingMission mission(row, settings);
    EXPECT_EQ(mission.Run(), Mission::kCopyFailedCode);
    EXPECT_EQ(row->errorCode, Mission::kCopyFailedCode);
    EXPECT_EQ(row->errorText, VideoEnvironment::Tr(L"复制源文件失败"));
    ExpectFailedWithNothingLeft(*row);
}

TEST_F(CVVideoCompressMissionTest, AnEngineFailureFailsTheRowWithItsReasonAndLeavesNothing) {
    const auto row = Row("h264-15.mp4", "gone.mp4", 200000);
    fs::remove(m_in.path() / "gone.mp4");  // deleted after it was listed
    row->stream.close();
    Mission mission(row, settings);
    const int code = mission.Run();
    EXPECT_LT(code, 0);
    EXPECT_EQ(row->errorCode, code);
    EXPECT_EQ(row->errorText.rfind(VideoEnvironment::Tr(L"错误模块:"), 0), 0u) << row->errorText;
    EXPECT_NE(row->errorText.find(VideoEnvironment::Tr(L" 错误信息:")), std::wstring::npos);
    ExpectFailedWithNothingLeft(*row);
}

// A source cut off halfway whose index or header still states its full length, or one whose
// middle or end the demuxer had to skip, fails with the engine's damaged-source reason instead of
// passing as a video with a third or a half missing.
TEST_F(CVVideoCompressMissionSourceTest, ASourceCutOffHalfwayFailsAsDamagedAndLeavesNothing) {
    for (const char* name : {"half.mp4", "zeroed.mkv", "half.avi", "half.wmv", "end-zeroed.ts"}) {
        SCOPED_TRACE(name);
        const auto row = Row(name, name, 150000);
        Mission mission(row, settings);
        EXPECT_EQ(mission.Run(), AVERROR_INVALIDDATA);
        EXPECT_EQ(row->errorCode, AVERROR_INVALIDDATA);
        EXPECT_NE(row->errorText.find(L"检测到无效数据输入(检测输入文件)"), std::wstring::npos) << row->errorText;
        ExpectFailedWithNothingLeft(*row);
    }
}

// A source whose pictures no decoder opens, though its sound converts, fails with the
// no-decoder reason instead of passing as a video of sound alone.
TEST_F(CVVideoCompressMissionSourceTest, ASourceWhosePicturesCannotBeDecodedFailsAndLeavesNothing) {
    const auto row = Row("unknown-pictures.mkv", "unknown-pictures.mkv", 150000);
    ASSERT_TRUE(row->infoLoaded);
    Mission mission(row, settings);
    EXPECT_EQ(mission.Run(), AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(row->errorCode, AVERROR_DECODER_NOT_FOUND);
    EXPECT_NE(row->errorText.find(L"未找到解码器"), std::wstring::npos) << row->errorText;
    ExpectFailedWithNothingLeft(*row);
}

// A recording that states no length (written live or as to a pipe) is listed and converted to
// its full length.
TEST_F(CVVideoCompressMissionSourceTest, ARecordingWithoutAStatedLengthConvertsToItsFullLength) {
    for (const char* name : {"live.mkv", "live.webm", "piped.avi"}) {
        SCOPED_TRACE(name);
        const auto row = Row(name, name, 60000);
        ASSERT_TRUE(row->infoLoaded);
        Mission mission(row, settings);
        ASSERT_EQ(mission.Run(), 0) << row->errorText;
        EXPECT_EQ(row->result, VideoResultSucceeded);
        const fs::path out(row->outputPath);
        EXPECT_NE(FileBytes(out), FileBytes(Clip(name)));  // converted, not the source kept
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), 2.0, 0.2);
    }
}

// Odd names and containers: each row ends with an output or a reason, and no source changes.
TEST_F(CVVideoCompressMissionSourceTest, OddNamesAndContainersEndWithAnOutputOrAReason) {
    const struct {
        const char* clip;
        const char* name;
        const char* want;  // the output's name; empty: the row fails with a reason
    } kCases[] = {
        {"h264-15.mp4", "a b 100% \"q\" [1] (2) 视频.mp4", "a b 100% \"q\" [1] (2) 视频.mp4"},
        {"anim.gif", "anim.gif", "anim.mp4"},
        {"clip.wmv", "clip.wmv", "clip.mp4"},
        {"subs.mkv", "subs.mkv", "subs.mkv"},
        {"phone.3gp", "phone.3gp", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto row = Row(c.clip, c.name, 150000);
        Mission mission(row, settings);
        const int code = mission.Run();
        EXPECT_EQ(FileBytes(m_in.path() / c.name), FileBytes(Clip(c.clip)));
        EXPECT_EQ(row->state, VideoRowFinished);
        if (std::string(c.want).empty()) {
            EXPECT_NE(code, 0);
            EXPECT_EQ(row->result, VideoResultFailed);
            EXPECT_FALSE(row->errorText.empty());
            EXPECT_TRUE(row->outputPath.empty());
            continue;
        }
        EXPECT_EQ(code, 0) << row->errorText;
        EXPECT_EQ(row->result, VideoResultSucceeded);
        EXPECT_EQ(row->outputPath, Wide(m_out.path() / c.want));
        EXPECT_FALSE(video_test::ProbeStreams(m_out.path() / c.want).empty());
    }
}

TEST_F(CVVideoCompressMissionSourceTest, HardwareEncodingFallsBackToLibx264) {
    GlobalSetting::Instance().videoHw = true;
    const auto row = Row("h264-15.mp4", "hw.mp4", 200000);
    Mission mission(row, settings);
    EXPECT_EQ(mission.Run(), 0) << row->errorText;
    // libx264 signs its streams with its version in an SEI message.
    EXPECT_NE(FileBytes(m_out.path() / "hw.mp4").find("x264 - core"), std::string::npos);
}

TEST_F(CVVideoCompressMissionProgressTest, ProgressIsAPercentOfTheTotalAndIgnoresAnEmptyTotal) {
    const auto row = Row("h264-15.mp4", "p.mp4", 200000);
    Mission mission(row, settings);
    const struct {
        int64_t done, total;
        int want;
    } kCases[] = {{1, 4, 25}, {3, 3, 100}, {5, 4, 100}, {7, 0, 100}, {1, 3, 33}, {0, 0, 33}, {-1, 3, 0}};
    for (const auto& c : kCases) {
        EXPECT_TRUE(mission.OnProgress(L"x", c.done, c.total));
        EXPECT_EQ(row->progress, c.want) << c.done << "/" << c.total;
    }
    EXPECT_TRUE(mission.OnReadProgress(L"x", 1, 2));
    EXPECT_EQ(row->progress, 0);
}

namespace {

// The real engine; notes every progress the row is given.
class ProgressRecordingMission : public Mission {
public:
    using Mission::Mission;
    std::vector<int64_t> percents;

    bool OnProgress(const std::wstring& name, int64_t done, int64_t total) override {
        if (total > 0) percents.push_back(done * 100 / total);
        return Mission::OnProgress(name, done, total);
    }
};

}  // namespace

// The mission leaves the engine's timestamp repair on, which moves the source's start to 0. The
// result is as long as the source's own pictures, in every container.
TEST_F(CVVideoCompressMissionProgressTest, ProgressOfASourceStartingLateClimbsFromNearZeroToTheTotal) {
    const struct {
        const char* clip;
        double seconds;
    } kCases[] = {{"late.ts", 6}, {"late.mp4", 2}, {"late.mkv", 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.clip);
        const auto row = Row(c.clip, c.clip, 200000);
        ProgressRecordingMission mission(row, settings);
        ASSERT_EQ(mission.Run(), 0) << row->errorText;
        EXPECT_EQ(row->progress, 100);
        ASSERT_FALSE(mission.percents.empty());
        EXPECT_LT(mission.percents.front(), 20);
        EXPECT_EQ(mission.percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(mission.percents.begin(), mission.percents.end()));
        // It climbs: several reports on the way, not one jump from the start to the end.
        EXPECT_GE(std::count_if(mission.percents.begin(), mission.percents.end(),
                                [](int64_t p) { return p >= 20 && p <= 80; }),
                  3);
        EXPECT_NEAR(media_fixtures::ProbeDuration(win32::PathToNative(row->outputPath)), c.seconds, 0.3);
    }
}

// A recording that states no length, whose sound states a rate and pictures none: FFmpeg's guess
// from that rate alone (two to nine times the length) is not the total the progress climbs to.
TEST_F(CVVideoCompressMissionProgressTest, ProgressOfARecordingWithoutAStatedLengthClimbsToTheTotal) {
    const struct {
        const char* videoCodec;
        bool live;
    } kCases[] = {{"mjpeg", false}, {"rawvideo", true}};
    for (const auto& c : kCases) {
        const std::string name = std::string(c.videoCodec) + (c.live ? "-live.mkv" : "-piped.mkv");
        SCOPED_TRACE(name);
        const fs::path source = m_in.path() / name;
        ASSERT_TRUE(video_test::MakeLengthlessRecording(source, c.videoCodec, "pcm_s16le", c.live));
        const auto row = LoadedRow(source, 200000);
        ProgressRecordingMission mission(row, settings);
        ASSERT_EQ(mission.Run(), 0) << row->errorText;
        ASSERT_GE(mission.percents.size(), 2u);
        EXPECT_EQ(mission.percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(mission.percents.begin(), mission.percents.end()));
        // The last report on the way is near the end: no jump from a small share to the whole.
        EXPECT_GE(mission.percents[mission.percents.size() - 2], 70);
        EXPECT_NEAR(media_fixtures::ProbeDuration(win32::PathToNative(row->outputPath)), 3.0, 0.2);
    }
}

TEST_F(CVVideoCompressMissionTest, TheRowsSettingsAreTakenWhenTheMissionIsMade) {
    const auto row = Row("h264-15.mp4", "taken.mp4", 200000);
    Mission mission(row, settings);
    // The settings dialog writes the row while the mission waits in the queue.
    row->targetVideoBitRate = 150000;
    row->mode = 0;
    EXPECT_EQ(mission.Run(), 0) << row->errorText;
    const fs::path out = m_out.path() / "taken.mp4";
    ASSERT_LT(fs::file_size(out), fs::file_size(Clip("h264-15.mp4")));  // encoded, not the source's copy
    // libx264 writes its settings into the stream: the rate and the balanced mode's options.
    const std::string bytes = FileBytes(out);
    EXPECT_NE(bytes.find("bitrate=200 "), std::string::npos);
    EXPECT_EQ(bytes.find("bitrate=150 "), std::string::npos);
    EXPECT_EQ(bytes.find("sliced_threads=1"), std::string::npos);  // zerolatency's, speed first
}

}  // namespace

namespace {

TEST_F(CVVideoCompressMissionTest, TheEngineWritesAHiddenFileThatTakesTheFinalNameOnlyWhenDone) {
    video_test::WriteBytes(m_out.path() / "a.mp4", "taken");
    const auto row = Row("h264-15.mp4", "a.mp4", 200000);
    WatchingMission mission(row, settings);
    EXPECT_EQ(mission.Run(), 0);
    // The engine is told the hidden file's descriptor, and the container by the hidden name.
    EXPECT_EQ(mission.told.parent_path(), fs::path("/proc/" + std::to_string(::getpid()) + "/fd"));
    EXPECT_EQ(mission.hidden.parent_path(), m_out.path());
    EXPECT_EQ(mission.hidden.filename().string().rfind(".a(1).", 0), 0u) << mission.hidden;
    EXPECT_EQ(mission.hidden.extension(), ".mp4");
    EXPECT_EQ(mission.format, "mp4");
    // Nothing was made under the final name while the engine wrote.
    EXPECT_EQ(mission.seen, (Names{mission.hidden.filename().string(), "a.mp4"}));
    EXPECT_EQ(row->outputPath, Wide(m_out.path() / "a(1).mp4"));
    EXPECT_EQ(FileBytes(m_out.path() / "a(1).mp4"), "small");
    EXPECT_EQ(FilesIn(m_out.path()), (Names{"a(1).mp4", "a.mp4"}));
}

// Another user who may write into the output folder swaps every hidden name for a link to the
// user's own file as soon as it appears or goes: the engine and the copy of a source that did
// not get smaller write into the file the mission made, never through the name.
TEST_F(CVVideoCompressMissionTest, ALinkPutInPlaceOfTheHiddenOutputIsNeverWrittenThrough) {
    const fs::path precious = m_in.path() / "precious.txt";
    const struct {
        const char* clip;
        int64_t rate;
        bool copy;
    } kCases[] = {{"h264-15.mp4", 200000, false}, {"low.mp4", 4000000, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.clip);
        video_test::WriteBytes(precious, "the user's own");
        testing_support::TempDir out;
        settings.outdir = Wide(out.path());
        const auto row = Row(c.clip, std::string("vid-") + c.clip, c.rate);
        const testing_support::NameSwapper swapper(out.path().string(), precious.string());
        ASSERT_TRUE(swapper.Watching());
        EXPECT_EQ(Mission(row, settings).Run(), 0);
        EXPECT_EQ(row->result, VideoResultSucceeded);
        EXPECT_GT(swapper.Swaps(), 0);
        EXPECT_TRUE(FileBytes(precious) == "the user's own") << "the user's own file was written through a link";
        const fs::path result = out.path() / (std::string("vid-") + c.clip);
        EXPECT_EQ(row->outputPath, Wide(result));
        EXPECT_FALSE(fs::is_symlink(result));
        EXPECT_EQ(FileBytes(result) == FileBytes(Clip(c.clip)), c.copy);
        EXPECT_EQ(video_test::ProbeStreams(result).size(), video_test::ProbeStreams(Clip(c.clip)).size());
    }
}

// A listed file replaced by a playlist or list of other files before its run: the engine refuses
// it and nothing is written.
TEST_F(CVVideoCompressMissionTest, AListOfOtherFilesSwappedInFailsTheRunAndWritesNothing) {
    for (const char* kind : {"hls", "concat"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string(kind) + ".mp4";
        const auto row = Row("h264-15.mp4", name, 200000);
        const fs::path list = m_in.path() / kind / "holiday.mp4";
        fs::create_directories(list.parent_path());
        ASSERT_TRUE(media_fixtures::MakeSegmentList(list, kind));
        fs::copy_file(list, m_in.path() / name, fs::copy_options::overwrite_existing);
        for (const auto& entry : fs::directory_iterator(list.parent_path()))
            fs::copy_file(entry.path(), m_in.path() / entry.path().filename(), fs::copy_options::skip_existing);
        Mission mission(row, settings);
        EXPECT_EQ(mission.Run(), AVERROR_DEMUXER_NOT_FOUND);
        EXPECT_EQ(row->errorCode, AVERROR_DEMUXER_NOT_FOUND);
        ExpectFailedWithNothingLeft(*row);
    }
}

// The children below run the real engine in a copy of this program (/proc/self/exe).
constexpr const char* kChildSource = "VIDEO_CHILD_SOURCE";
constexpr const char* kChildOut = "VIDEO_CHILD_OUT";
constexpr const char* kChildFileLimit = "VIDEO_CHILD_FSIZE";
constexpr const char* kChildFilter = "--gtest_filter=CVVideoCompressMissionTest.ChildCompresses";

std::vector<std::string> ChildArgs() { return {"/proc/self/exe", kChildFilter}; }

// Runs the child below and reads the codes it printed.
void RunChild(int* code, int* error) {
    std::string printed;
    EXPECT_EQ(testing_support::RunProgramCapture(ChildArgs(), printed), 0) << printed;
    const size_t at = printed.find("result=");
    ASSERT_NE(at, std::string::npos) << printed;
    ASSERT_EQ(std::sscanf(printed.c_str() + at, "result=%d error=%d", code, error), 2);
}

// Only as the child of the tests below (kChildSource set): compresses the source into the
// folder kChildOut, under a file-size limit when kChildFileLimit is set, and prints
// "result=<Run's code> error=<row's code>".
TEST_F(CVVideoCompressMissionTest, ChildCompresses) {
    const char* source = std::getenv(kChildSource);
    const char* out = std::getenv(kChildOut);
    if (source == nullptr || out == nullptr) return;
    testing_support::KillAtListingStepAsTold();
    settings.outdir = Wide(out) + L"/";
    const auto row = LoadedRow(source, 1000000, 2);
    if (const char* limit = std::getenv(kChildFileLimit)) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{std::strtoull(limit, nullptr, 10), std::strtoull(limit, nullptr, 10)};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &size), 0);
    }
    Mission mission(row, settings);
    const int code = mission.Run();
    std::printf("result=%d error=%d\n", code, row->errorCode);
    std::fflush(stdout);
}

TEST_F(CVVideoCompressMissionTest, AWriteBeyondTheFileSizeLimitFailsTheRowAndLeavesNoFile) {
    const testing_support::ScopedEnv source(kChildSource, Clip("long.mp4").string());
    const testing_support::ScopedEnv out(kChildOut, m_out.path().string());
    const testing_support::ScopedEnv limit(kChildFileLimit, std::string("65536"));
    int code = 0, error = 0;
    ASSERT_NO_FATAL_FAILURE(RunChild(&code, &error));
    EXPECT_LT(code, 0);
    EXPECT_EQ(error, code);  // the engine's failure, as a full disk gives
    EXPECT_EQ(FilesIn(m_out.path()), Names{});  // nor a hidden one
}

// The last bytes of a video are written with its trailer (MP4's index): a limit a few hundred
// bytes below the full result makes only that last write fail, and the row fails all the same.
TEST_F(CVVideoCompressMissionTest, AWriteFailingAtTheVeryEndFailsTheRowAndLeavesNoFile) {
    const testing_support::ScopedEnv source(kChildSource, Clip("h264-30.mp4").string());
    const testing_support::ScopedEnv out(kChildOut, m_out.path().string());
    int code = -1, error = -1;
    ASSERT_NO_FATAL_FAILURE(RunChild(&code, &error));
    ASSERT_EQ(code, 0);
    const fs::path whole = m_out.path() / "h264-30.mp4";
    ASSERT_TRUE(fs::exists(whole));
    const uintmax_t size = fs::file_size(whole);
    ASSERT_LT(size, fs::file_size(Clip("h264-30.mp4")));  // the engine's result, not the source's copy
    fs::remove(whole);
    const testing_support::ScopedEnv limit(kChildFileLimit, std::to_string(size - 300));
    ASSERT_NO_FATAL_FAILURE(RunChild(&code, &error));
    EXPECT_LT(code, 0);
    EXPECT_EQ(error, code);
    EXPECT_EQ(FilesIn(m_out.path()), Names{});  // nor a hidden one
}

// Killed at each step of making its hidden output, and while the engine writes: nothing is under
// a final name, and the next start leaves nothing of the run. The video page starts no program of
// its own, so no child can be left behind.
TEST_F(CVVideoCompressMissionTest, AKilledConversionLeavesNoFileUnderTheFinalNameAndNothingAfterTheNextStart) {
    const testing_support::TempDir cache;
    const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    const testing_support::ScopedEnv source(kChildSource, Clip("long.mp4").string());
    const testing_support::ScopedEnv out(kChildOut, m_out.path().string());
    for (const std::string step : {"file listed", "file named", ""}) {
        SCOPED_TRACE(step.empty() ? "while the engine writes" : "killed once " + step);
        const testing_support::ScopedEnv killAt(testing_support::kKillAtVariable,
                                                step.empty() ? std::nullopt : std::optional<std::string>(step));
        const std::vector<std::string> args = ChildArgs();
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        ASSERT_GT(pid, 0);
        // Deadlock guard only: the muxer writes within the first seconds of a 20 s clip.
        const bool writing = !step.empty() || win32::WaitServingSentMessages(
                                                  [&] {
                                                      std::error_code ec;
                                                      for (const auto& entry : fs::directory_iterator(m_out.path(), ec)) {
                                                          if (entry.is_regular_file(ec) && entry.file_size(ec) > 0) return true;
                                                      }
                                                      return false;
                                                  },
                                                  120000);
        if (step.empty()) ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(writing);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the step";
        for (const std::string& name : FilesIn(m_out.path())) EXPECT_EQ(name.front(), '.') << name;

        win32::RemoveStaleScratch();
        EXPECT_FALSE(fs::exists(fs::path(win32::ScratchRoot()) / std::to_string(pid)));
        EXPECT_EQ(FilesIn(m_out.path()), Names{});
    }
}

}  // namespace

// A source whose bytes are kept keeps its own extension: the name must match the container.
TEST_F(CVVideoCompressMissionSourceTest, AKeptSourceKeepsItsOwnExtension) {
    const struct {
        const char* name;
        int outputFormat;
        const char* videoCodec;
        const char* audioCodec;
        const char* format;  // the start of ffprobe's format name for the kept file
    } kCases[] = {
        {"vp9.webm", 2, "libvpx-vp9", "libopus", "matroska,webm"},
        {"clip.mkv", 0, "libx264", "aac", "matroska,webm"},
        {"clip.mp4", 0, "libx264", "aac", "mov,mp4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path source = m_in.path() / c.name;
        media_fixtures::ClipSpec spec = video_test::Spec(64, 48, 10, true, c.videoCodec, {});
        spec.audioCodec = c.audioCodec;
        ASSERT_TRUE(media_fixtures::MakeClip(source, spec));
        settings.OutputFormat = c.outputFormat;
        const auto row = LoadedRow(source, 100000);
        GrowingMission mission(row, settings);
        EXPECT_EQ(mission.Run(), 0);
        const fs::path out = m_out.path() / c.name;
        EXPECT_EQ(row->outputPath, Wide(out));
        EXPECT_EQ(row->result, VideoResultSucceeded);
        EXPECT_TRUE(FileBytes(out) == FileBytes(source));  // no dump of the bytes
        EXPECT_EQ(ProbeFormatName(out).rfind(c.format, 0), 0u) << ProbeFormatName(out);
        EXPECT_EQ(FilesIn(m_out.path()), Names{c.name});
        for (const auto& name : FilesIn(m_out.path())) fs::remove(m_out.path() / name);
    }
}

// Odd sizes become even by losing an edge, never by a black one.
TEST_F(CVVideoCompressMissionSourceTest, AnOddSizeLosesAnEdgeInsteadOfGainingABlackOne) {
    const struct {
        int width, height;
    } kCases[] = {{317, 179}, {318, 179}, {317, 180}};
    for (const auto& c : kCases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        const fs::path source = m_in.path() / (name + ".mkv");
        // Lossless 4:4:4 keeps the odd size; a bright picture: black edges cannot pass for it.
        // (the test pattern itself only comes in even sizes).
        media_fixtures::ClipSpec spec = video_test::Spec(320, 240, 10, false, "", {});
        spec.videoCodec = "ffv1";
        spec.extraArgs = {"-vf", "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) + ",lutyuv=y=val/2+100",
                          "-pix_fmt", "yuv444p"};
        ASSERT_TRUE(media_fixtures::MakeClip(source, spec));
        settings.OutputFormat = 0;
        const auto row = LoadedRow(source, 1000000);
        Mission mission(row, settings);
        ASSERT_EQ(mission.Run(), 0) << row->errorText;
        const fs::path out = m_out.path() / (name + ".mp4");
        ASSERT_EQ(row->outputPath, Wide(out));
        const int w = c.width & ~1, h = c.height & ~1;
        const std::string in = GrayFrame(source, 5, m_in.path() / "in.gray");
        const std::string got = GrayFrame(out, 5, m_out.path() / "out.gray");
        ASSERT_EQ(in.size(), size_t(c.width) * c.height);
        ASSERT_EQ(got.size(), size_t(w) * h);
        // Every edge of the output against the same place of the source.
        double worst = 0;
        auto compare = [&](int x, int y) {
            const int a = static_cast<unsigned char>(got[size_t(y) * w + x]);
            const int b = static_cast<unsigned char>(in[size_t(y) * c.width + x]);
            worst = std::max(worst, double(std::abs(a - b)));
        };
        double sum = 0;
        for (int y = 0; y < h; ++y) {
            for (int x : {0, 1, w - 2, w - 1}) {
                compare(x, y);
                sum += static_cast<unsigned char>(got[size_t(y) * w + x]);
            }
        }
        for (int x = 0; x < w; ++x)
            for (int y : {0, 1, h - 2, h - 1}) compare(x, y);
        EXPECT_GT(sum / (4.0 * h), 90.0);  // the source's luma is 100 or more
        EXPECT_LT(worst, 40.0);
        fs::remove(out);
    }
}

// Surround sound stays surround: six channels in, six out, into MP4 or the source's own Matroska.
TEST_F(CVVideoCompressMissionSourceTest, FivePointOneSourcesKeepTheirSixChannels) {
    const struct {
        const char* codec;
        int outputFormat;
        const char* extension;
    } kCases[] = {
        {"ac3", 0, ".mp4"}, {"aac", 0, ".mp4"}, {"eac3", 0, ".mp4"}, {"ac3", 2, ".mkv"},
    };
    for (const auto& c : kCases) {
        const std::string name = std::string(c.codec) + "-" + std::to_string(c.outputFormat);
        SCOPED_TRACE(name);
        const fs::path source = m_in.path() / (name + ".mkv");
        media_fixtures::ClipSpec spec = video_test::Spec(160, 120, 10, true, "libx264", {"-qp", "4"});
        spec.audioCodec = c.codec;
        spec.sampleRate = 48000;
        spec.channels = 6;
        ASSERT_TRUE(media_fixtures::MakeClip(source, spec));
        settings.OutputFormat = c.outputFormat;
        const auto row = LoadedRow(source, 200000);
        Mission mission(row, settings);
        ASSERT_EQ(mission.Run(), 0) << row->errorText;
        const fs::path out = m_out.path() / (name + c.extension);
        EXPECT_EQ(row->outputPath, Wide(out));
        std::string channels;
        ASSERT_TRUE(media_fixtures::RunFfprobe({"-select_streams", "a", "-show_entries", "stream=channels,channel_layout",
                                                "-of", "csv=p=0", out.string()},
                                               channels));
        EXPECT_EQ(channels, "6,5.1\n");
    }
}
