#pragma once
// Shared by the video module's tests: clips made by /usr/bin/ffmpeg on first use (once per test
// program, kept in one temporary folder), copies of them under a test's own names, and the
// environment a mission runs in (temporary data home, a translator that marks what it
// translated, the product sub-folder and hardware switches in a known state).

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CPInfoItem.h"
#include "FolderFiles.h"
#include "GlobalSetting.h"
#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "RecordingFoundationUi.h"
#include "TempDir.h"

namespace video_test {

namespace fs = std::filesystem;
using media_fixtures::ClipSpec;
using media_fixtures::Wide;

using testing_support::FileBytes;
using testing_support::FilesIn;
using testing_support::WriteBytes;

// A 2 s testsrc2 clip, in yuv420p when a video encoder is named (libx264 would keep 4:4:4), with
// AAC audio when `audio` is set.
inline ClipSpec Spec(int width, int height, int fps, bool audio, const std::string& videoCodec,
                     std::vector<std::string> extra) {
    ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frameRate = fps;
    spec.audio = audio;
    spec.videoCodec = videoCodec;
    if (audio) spec.audioCodec = "aac";
    if (!videoCodec.empty()) extra.insert(extra.end(), {"-pix_fmt", "yuv420p"});
    spec.extraArgs = std::move(extra);
    return spec;
}

// Clips by name, made on first request:
//   "h264-30.mp4"  2 s 320x240 30 fps H.264 at a high quality (large for its size), AAC
//   "h264-15.mp4"  the same at 15 fps
//   "loud.mp4"     2 s 30 fps H.264 with 320 kbit/s stereo AAC at 48000 Hz
//   "low.mp4"      2 s 160x120 10 fps H.264 at a very low rate: any re-encode is larger
//   "subs.mkv"     "h264-30.mp4" with an SRT subtitle track
//   "anim.gif"     1 s 160x120 10 fps GIF
//   "clip.wmv"     2 s WMV2 with WMA2 audio
//   "phone.3gp"    2 s H.263 with AAC audio in 3GP
//   "long.mp4"     20 s 640x480 30 fps H.264 at a high quality: long enough to cancel
//   "late.ts"      6 s 30 fps H.264/AAC in MPEG-TS whose times start at 10 h
//   "late.mp4", "late.mkv"  "h264-30.mp4" made again with times starting at 10 h
//   "live.mkv", "live.webm"  2 s H.264/AAC at 30 fps (VP9/Opus at 25 fps in WebM) written
//                  live, as to a pipe: no length stated, no cues
//   "piped.avi"    2 s 30 fps H.264/AAC AVI written as to a pipe: no index, a placeholder count
//   "half.mp4"     the first half of the bytes of a 10 s 160x120 H.264/AAC MP4 whose index is in
//                  front: its index still states 10 s
//   "half.wmv"     the same for a 10 s WMV2/WMA2 file: its header still states 10 s of play
//   "zeroed.mkv"   a 12 s 160x120 H.264/AAC Matroska file with the middle third of its bytes
//                  zeroed: the demuxer skips them and says so
//   "half.avi"     the first half of the bytes of a 10 s 160x120 H.264/AAC AVI: its header
//                  still counts 10 s of pictures, its index is gone
//   "end-zeroed.ts"  a 12 s 160x120 H.264/AAC MPEG-TS with the last third of its bytes zeroed:
//                  the demuxer finds no sync byte again and says so
//   "unknown-pictures.mkv"  "h264-30.mp4" as Matroska with its picture track's codec name
//                  made unknown (V_QQQQQ/ISO/AVC): no decoder opens for its pictures
//   "bad.mp4"      a line of text; "empty.mp4" no bytes; "truncated.mp4" the first 3 KiB of
//                  "h264-30.mp4"
inline fs::path Clip(const std::string& name) {
    static std::recursive_mutex mutex;  // some clips are made from others
    static const testing_support::TempDir folder;
    static std::map<std::string, bool> made;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const fs::path file = folder.path() / name;
    if (made[name]) return file;
    using media_fixtures::MakeClip;
    bool ok = false;
    if (name == "h264-30.mp4") ok = MakeClip(file, Spec(320, 240, 30, true, "libx264", {"-qp", "4"}));
    if (name == "h264-15.mp4") ok = MakeClip(file, Spec(320, 240, 15, true, "libx264", {"-qp", "4"}));
    if (name == "loud.mp4") {
        ClipSpec spec = Spec(320, 240, 30, true, "libx264", {"-qp", "4", "-b:a", "320k"});
        spec.sampleRate = 48000;
        ok = MakeClip(file, spec);
    }
    if (name == "low.mp4") ok = MakeClip(file, Spec(160, 120, 10, false, "libx264", {"-b:v", "8k"}));
    if (name == "subs.mkv") {
        const fs::path srt = folder.path() / "subs.srt";
        WriteBytes(srt, "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
        ok = media_fixtures::RunFfmpeg({"-i", Clip("h264-30.mp4").string(), "-i", srt.string(), "-map", "0", "-map", "1",
                                        "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", file.string()});
    }
    if (name == "anim.gif") {
        ClipSpec spec = Spec(160, 120, 10, false, "", {});
        spec.seconds = 1;
        ok = MakeClip(file, spec);
    }
    if (name == "clip.wmv") ok = MakeClip(file, ClipSpec{});
    if (name == "phone.3gp") {
        ClipSpec spec = Spec(176, 144, 25, true, "h263", {});
        spec.sampleRate = 16000;
        spec.channels = 1;
        ok = MakeClip(file, spec);
    }
    if (name == "long.mp4") {
        ClipSpec spec = Spec(640, 480, 30, true, "libx264", {"-qp", "10", "-preset", "ultrafast"});
        spec.seconds = 20;
        ok = MakeClip(file, spec);
    }
    if (name == "late.ts") {
        ClipSpec spec = Spec(320, 240, 30, true, "libx264", {"-output_ts_offset", "36000"});
        spec.seconds = 6;
        spec.format = "mpegts";
        ok = MakeClip(file, spec);
    }
    if (name == "late.mp4" || name == "late.mkv")
        ok = MakeClip(file, Spec(320, 240, 30, true, "libx264", {"-qp", "4", "-output_ts_offset", "36000"}));
    if (name == "live.mkv") ok = MakeClip(file, Spec(320, 240, 30, true, "libx264", {"-live", "1"}));
    if (name == "live.webm") {
        ClipSpec spec;
        spec.extraArgs = {"-deadline", "realtime", "-cpu-used", "8", "-live", "1"};
        ok = MakeClip(file, spec);
    }
    if (name == "piped.avi") ok = MakeClip(file, Spec(320, 240, 30, true, "libx264", {"-seekable", "0"}));
    // A 160x120 H.264/AAC clip of `seconds` made as `whole`, written under the name asked with
    // `damage` done to its bytes.
    const auto damaged = [&](const char* whole, double seconds, std::vector<std::string> extra,
                             void (*damage)(std::string&)) {
        const fs::path full = folder.path() / whole;
        ClipSpec spec = Spec(160, 120, 25, true, "libx264", std::move(extra));
        spec.seconds = seconds;
        if (!MakeClip(full, spec)) return false;
        std::string bytes = testing_support::FileBytes(full);
        damage(bytes);
        WriteBytes(file, bytes);
        return true;
    };
    const auto firstHalf = [](std::string& bytes) { bytes.resize(bytes.size() / 2); };
    if (name == "half.mp4") ok = damaged("full-faststart.mp4", 10, {"-movflags", "+faststart"}, firstHalf);
    if (name == "half.avi") ok = damaged("full-10s.avi", 10, {}, firstHalf);
    if (name == "half.wmv")
        ok = damaged("full-10s.wmv", 10, {"-c:v", "wmv2", "-b:v", "1M", "-c:a", "wmav2"}, firstHalf);
    if (name == "zeroed.mkv") {
        ok = damaged("full-12s.mkv", 12, {}, [](std::string& bytes) {
            const size_t third = bytes.size() / 3;
            bytes.replace(third, third, third, '\0');
        });
    }
    if (name == "end-zeroed.ts") {
        ok = damaged("full-12s.ts", 12, {}, [](std::string& bytes) {
            const size_t third = bytes.size() / 3;
            bytes.replace(bytes.size() - third, third, third, '\0');
        });
    }
    if (name == "unknown-pictures.mkv") {
        const fs::path full = folder.path() / "known-pictures.mkv";
        ok = media_fixtures::RunFfmpeg({"-i", Clip("h264-30.mp4").string(), "-c", "copy", full.string()});
        std::string bytes = testing_support::FileBytes(full);
        const size_t at = bytes.find("V_MPEG4/ISO/AVC");
        ok = ok && at != std::string::npos;
        if (ok) WriteBytes(file, bytes.replace(at, 15, "V_QQQQQ/ISO/AVC"));
    }
    if (name == "bad.mp4") WriteBytes(file, "This is not a video.\n");
    if (name == "empty.mp4") WriteBytes(file, "");
    if (name == "truncated.mp4") testing_support::WriteTruncated(Clip("h264-30.mp4"), file, 3072);
    if (name == "bad.mp4" || name == "empty.mp4" || name == "truncated.mp4") ok = fs::exists(file);
    made[name] = ok;
    return file;
}

// A 3 s 160x120 25 fps Matroska recording that states no length, made at `file`: written live
// (-live 1) or as to a pipe (an output that cannot seek back), its pictures in `videoCodec` (MJPEG
// at quality 3), a mono 44100 Hz tone in `audioCodec`. True when ffmpeg made it.
inline bool MakeLengthlessRecording(const fs::path& file, const std::string& videoCodec, const std::string& audioCodec,
                                    bool live) {
    ClipSpec spec;
    spec.seconds = 3;
    spec.width = 160;
    spec.height = 120;
    spec.channels = 1;
    spec.videoCodec = videoCodec;
    spec.audioCodec = audioCodec;
    spec.format = "matroska";
    spec.extraArgs = {live ? "-live" : "-seekable", live ? "1" : "0"};
    if (videoCodec == "rawvideo") spec.extraArgs.insert(spec.extraArgs.end(), {"-pix_fmt", "yuv420p"});
    if (videoCodec == "mjpeg") spec.extraArgs.insert(spec.extraArgs.end(), {"-q:v", "3"});
    return media_fixtures::MakeClip(file, spec);
}

// A copy of a clip under another name (its folder made).
inline fs::path CopyClip(const std::string& clip, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(Clip(clip), to, fs::copy_options::overwrite_existing);
    return to;
}

// A temporary data home, a recording translator, the product sub-folder off and hardware
// encoding as the test asks.
class VideoEnvironment {
public:
    explicit VideoEnvironment(bool hardware = false) {
        GlobalSetting::ResetForTesting();
        GlobalSetting::Instance().doneCreatDir = false;
        GlobalSetting::Instance().videoHw = hardware;
    }
    ~VideoEnvironment() { GlobalSetting::ResetForTesting(); }

    static std::wstring Tr(const std::wstring& text) {
        return testing_support::RecordingFoundationUi::Marked(text, L"text");
    }

private:
    testing_support::ScopedDataHome m_home;
    testing_support::RecordingFoundationUi m_ui;
};

}  // namespace video_test

namespace video_test {

// A listed row over `file` with its facts loaded and the page's settings for it.
inline std::shared_ptr<CPInfoItem> LoadedRow(const fs::path& file, int64_t targetVideoBitRate, int mode = 1,
                                             int percent = 60) {
    auto row = std::make_shared<CPInfoItem>(Wide(file));
    EXPECT_EQ(row->LoadMediaInfo(), 0) << file;
    row->mode = mode;
    row->percent = percent;
    row->targetVideoBitRate = targetVideoBitRate;
    return row;
}

// One line per stream as ffprobe gives it: "h264:video:<bit/s>", "aac:audio:<Hz>:<bit/s>".
inline std::vector<std::string> ProbeStreams(const fs::path& file) {
    std::string out;
    if (!media_fixtures::RunFfprobe({"-show_entries", "stream=codec_type,codec_name,sample_rate,bit_rate", "-of",
                                     "compact=p=0:nk=1:s=\\:", file.string()},
                                    out)) {
        return {};
    }
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace video_test
