#pragma once
// Small media files for the engine's tests, made at test time by /usr/bin/ffmpeg from its
// lavfi test sources (never kept in the tree). Every media test makes its clips here.
//
//   MakeClip(file, spec)     a clip of spec.seconds: testsrc2 video and/or a sine tone; the
//                            container follows the file's extension unless spec.format is set;
//                            spec.videoCodec/audioCodec pick encoders, spec.extraArgs go before
//                            the output name (e.g. {"-metadata", "title=x"}). True on success.
//   MakeSubtitleClip(file, cues)  the cues written as an SRT file beside `file`, then muxed
//                            alone into `file` (container from its extension, its default
//                            subtitle codec). True on success.
//   MakeDvdSubtitleFile(file, cues, w, h)  the cues as DVD subtitles written by FFmpeg's dvdsub
//                            encoder into a Matroska file: each cue an opaque white box. w × h is
//                            the stream's frame size (0 × 0: none given).
//   SetDisplayRotation(file, deg)  remuxes the file in place with a display matrix that turns
//                            its first video stream `deg` degrees clockwise.
//   MakeCoverClip(file, s, video)  a clip of s.seconds with testsrc2 video (unless `video` is
//                            false), a sine tone and a 64x64 red PNG as the last stream, marked
//                            as the cover picture.
//   RunFfmpeg(args)          /usr/bin/ffmpeg -nostdin -y -loglevel error <args>; true on exit 0.
//   RunFfprobe(args, out)    /usr/bin/ffprobe -loglevel error <args>, stdout into `out`.
//   ProbeStreamTypes(file)   ffprobe's codec_type per stream in order ("video", "audio", ...);
//                            empty when ffprobe refuses the file.
//   ProbeDuration(file)      the container's duration in seconds; negative when unknown.
//   CountFrames(file, stream)  frames ffprobe decodes from the stream ("v:0", "s:0", ...);
//                            -1 when ffprobe refuses the file.
//   Wide(path)               the path as the engine's wide text.
//   MakeSegmentList(file, kind)  a list naming another file, written under `file` whatever its
//                            extension: kind "hls" is FFmpeg's HLS playlist with its .ts segments
//                            beside it, "concat" a concat list naming a clip beside it. True on
//                            success.
//   ReturnsWithoutAWriter(fifo, run)  makes a FIFO at `fifo` and runs `run` on a thread; false
//                            when `run` had to be let go by opening the FIFO for writing after a
//                            generous deadline (it blocked on it).
//   Restated(bytes, marker, offset, value)  `bytes` with `value` written over those `offset`
//                            bytes after the first `marker` (before it when negative): a header
//                            field stating something else; empty when there is no such marker.
//   BigEndianDouble(value)   the 8 bytes of `value` as a big-endian double (FLV metadata,
//                            Matroska lengths).
//   CompressedSwf(fws)       `fws`, an uncompressed SWF, compressed as most SWF files are (CWS:
//                            everything after its first 8 bytes in one zlib stream); empty when
//                            `fws` is no SWF.
//   AnswerInChild(run)       runs `run` in a child process and gives its answer (0-255); -1 when
//                            the child crashed, or was killed after a generous deadline (it never
//                            answered) or as soon as it held more than kChildMemoryBudget.
//   ExpectEachOpenAnswers(dir, files, ext)  writes each crafted file into `dir` (named by its
//                            place, with `ext`) and opens it with the engine's demuxer in a child
//                            (AnswerInChild); a test failure names each open that never answered.
//   MediaFixture             a GoogleTest fixture with a fresh folder: Dir(), PathIn(name),
//                            Clip(name, spec) = MakeClip in that folder (fails the test on error).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace media_fixtures {

namespace fs = std::filesystem;

struct ClipSpec {
    double seconds = 2.0;
    bool video = true;
    bool audio = true;
    int width = 320;
    int height = 240;
    int frameRate = 25;
    int sampleRate = 44100;
    int channels = 2;
    std::string format;      // ffmpeg's -f for the output; empty: from the extension
    std::string videoCodec;  // empty: the container's default
    std::string audioCodec;
    std::vector<std::string> extraArgs;
};

struct SubtitleCue {
    int startMs = 0;
    int endMs = 0;
    std::string text;
};

// A box of a DVD subtitle, shown from startMs to endMs.
struct BoxCue {
    int startMs = 0;
    int endMs = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

bool RunFfmpeg(const std::vector<std::string>& args);
bool RunFfprobe(const std::vector<std::string>& args, std::string& out);
bool MakeClip(const fs::path& file, const ClipSpec& spec = {});
bool MakeSubtitleClip(const fs::path& file, const std::vector<SubtitleCue>& cues);
bool MakeCoverClip(const fs::path& file, double seconds = 1.0, bool video = true);
bool SetDisplayRotation(const fs::path& file, double clockwiseDegrees);
bool MakeDvdSubtitleFile(const fs::path& file, const std::vector<BoxCue>& cues, int width, int height);
std::vector<std::string> ProbeStreamTypes(const fs::path& file);
double ProbeDuration(const fs::path& file);
int64_t CountFrames(const fs::path& file, const char* stream = "v:0");
std::wstring Wide(const fs::path& path);
bool MakeSegmentList(const fs::path& file, const std::string& kind);
bool ReturnsWithoutAWriter(const fs::path& fifo, const std::function<void()>& run);
std::string Restated(const std::string& bytes, const std::string& marker, std::ptrdiff_t offset,
                     const std::string& value);
std::string BigEndianDouble(double value);
std::string CompressedSwf(const std::string& fws);
constexpr int kChildDeadlineSeconds = 120;
constexpr uint64_t kChildMemoryBudget = uint64_t(500) << 20;
int AnswerInChild(const std::function<int()>& run);
struct CraftedFile {
    const char* name;
    std::string bytes;
};
void ExpectEachOpenAnswers(const fs::path& dir, const std::vector<CraftedFile>& files, const std::string& extension);

class MediaFixture : public ::testing::Test {
protected:
    const fs::path& Dir() const { return m_dir.path(); }
    fs::path PathIn(const std::string& name) const { return m_dir.path() / name; }
    // Makes the clip in the test's folder and returns its path; fails the test when ffmpeg does.
    fs::path Clip(const std::string& name, const ClipSpec& spec = {});

private:
    testing_support::TempDir m_dir;
};

}  // namespace media_fixtures
