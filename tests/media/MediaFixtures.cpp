/*
 * Makes the media files that tests feed to the converter, reads files back, and runs code that
 * might hang in a guarded child process. Most clips come from the ffmpeg program, with arguments
 * assembled here and the exit status and file size checked; subtitle bitmaps and display rotation
 * go through the FFmpeg libraries directly. Helpers report failure through their return value,
 * such as false, -1 or an empty result, while Clip and ExpectEachOpenAnswers record test failures
 * themselves.
 */
#include "MediaFixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <zlib.h>

#include "ChildProgram.h"
#include "MCDeMuxerBase.h"
#include "FifoSource.h"
#include "Utf.h"

namespace media_fixtures {

namespace {

// Stream formatting drops trailing zeros, so 1.0 becomes "1" and 0.5 stays "0.5".
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Writes hours:minutes:seconds,milliseconds: 3723004 ms gives 1 hour, 62 % 60 = 2 minutes, 3723 %
// 60 = 3 seconds and 4 ms, so "01:02:03,004".
std::string SrtTime(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

bool RunFfmpeg(const std::vector<std::string>& args) {
    // Without -nostdin ffmpeg could read the test's terminal, and without -y an existing output
    // file would not be replaced.
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProgram(argv) == 0;
}

bool RunFfprobe(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{"/usr/bin/ffprobe", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProgramCapture(argv, out) == 0;
}

// ffmpeg applies options to the file that follows them, so the order matters: generated inputs
// first, then codecs, extra arguments and format, and the output path last. An empty codec or
// format leaves the choice to ffmpeg. As extraArgs follow the codecs, they can override them.
bool MakeClip(const fs::path& file, const ClipSpec& spec) {
    const std::string duration = Number(spec.seconds);
    std::vector<std::string> args;
    if (spec.video) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                                     ":rate=" + std::to_string(spec.frameRate) + ":duration=" + duration});
    }
    if (spec.audio) {
        std::string sine = "sine=frequency=440:sample_rate=" + std::to_string(spec.sampleRate) + ":duration=" + duration;
        if (spec.channels > 8) {
            // The resampler cannot make more than eight channels from mono: the tone is split and
            // merged into a layout known only by its count.
            std::string pads;
            for (int i = 0; i < spec.channels; ++i) pads += "[a" + std::to_string(i) + "]";
            // For 10 channels the graph reads
            // sine,asplit=10[a0]…[a9];[a0]…[a9]amerge=inputs=10[out0]. The same pad list names the
            // outputs of the split and the inputs of the merge, and out0 is the label lavfi takes
            // as its first output.
            sine += ",asplit=" + std::to_string(spec.channels) + pads + ";" + pads +
                    "amerge=inputs=" + std::to_string(spec.channels) + "[out0]";
            args.insert(args.end(), {"-f", "lavfi", "-i", sine});
        } else {
            args.insert(args.end(), {"-f", "lavfi", "-i", sine, "-ac", std::to_string(spec.channels)});
        }
    }
    if (!spec.videoCodec.empty()) args.insert(args.end(), {"-c:v", spec.videoCodec});
    if (!spec.audioCodec.empty()) args.insert(args.end(), {"-c:a", spec.audioCodec});
    args.insert(args.end(), spec.extraArgs.begin(), spec.extraArgs.end());
    if (!spec.format.empty()) args.insert(args.end(), {"-f", spec.format});
    args.push_back(file.string());
    std::error_code ec;
    // On error file_size returns the largest possible value, which passes the > 0 test, so ec has
    // to be checked too.
    return RunFfmpeg(args) && fs::file_size(file, ec) > 0 && !ec;
}

bool MakeSubtitleClip(const fs::path& file, const std::vector<SubtitleCue>& cues) {
    fs::path srt = file;
    // The text file sits beside the output with its suffix appended, so "a.mkv" is made from
    // "a.mkv.srt". It is not removed afterwards.
    srt += ".srt";
    {
        // The inner block closes the stream, which flushes the cues to disk before ffmpeg reads
        // them.
        std::ofstream out(srt, std::ios::binary);
        for (size_t i = 0; i < cues.size(); ++i) {
            out << i + 1 << "\n"
                << SrtTime(cues[i].startMs) << " --> " << SrtTime(cues[i].endMs) << "\n"
                << cues[i].text << "\n\n";
        }
        if (!out) return false;
    }
    std::error_code ec;
    return RunFfmpeg({"-i", srt.string(), file.string()}) && fs::file_size(file, ec) > 0 && !ec;
}

bool MakeCoverClip(const fs::path& file, double seconds, bool video) {
    const std::string duration = Number(seconds);
    std::vector<std::string> args;
    if (video) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + duration});
    // Input numbers shift when there is no video: with it the inputs are 0 video, 1 tone, 2 cover;
    // without it 0 tone, 1 cover. The cover is likewise output video stream 1 or 0, which is what
    // the -c:v: and -disposition:v: specifiers below select.
    const std::string audioInput = video ? "1" : "0";
    const std::string coverInput = video ? "2" : "1";
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-f", "lavfi", "-i",
                             "color=c=red:size=64x64:duration=0.04"});
    if (video) args.insert(args.end(), {"-map", "0:v"});
    args.insert(args.end(), {"-map", audioInput + ":a", "-map", coverInput + ":v", "-c:v:" + std::string(video ? "1" : "0"),
                             "png", "-disposition:v:" + std::string(video ? "1" : "0"), "attached_pic", file.string()});
    std::error_code ec;
    return RunFfmpeg(args) && fs::file_size(file, ec) > 0 && !ec;
}

namespace {

// Releases whatever was set up, on each early return as well as on success. avformat_free_context
// does not close the output file, so pb is closed before it.
struct DvdWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    ~DvdWriter() {
        avcodec_free_context(&encoder);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// One opaque white box: palette entry 1 over a transparent entry 0.
AVSubtitle BoxSubtitle(const BoxCue& cue) {
    AVSubtitle sub{};
    // pts counts microseconds, while end_display_time counts milliseconds from pts: a cue from
    // 1500 to 2000 ms gets 1500000 and 500.
    sub.pts = int64_t(cue.startMs) * 1000;
    sub.end_display_time = uint32_t(cue.endMs - cue.startMs);
    sub.num_rects = 1;
    // The rectangle, its pixels and its palette must come from FFmpeg's allocator, because the
    // caller hands them to avsubtitle_free.
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    sub.rects[0] = rect;
    rect->type = SUBTITLE_BITMAP;
    rect->x = cue.x;
    rect->y = cue.y;
    rect->w = cue.width;
    rect->h = cue.height;
    rect->nb_colors = 4;
    // One byte per pixel with no padding, so a row is exactly width bytes and the single fill
    // below covers the whole box.
    rect->linesize[0] = cue.width;
    rect->data[0] = static_cast<uint8_t*>(av_malloc(size_t(cue.width) * cue.height));
    std::fill_n(rect->data[0], size_t(cue.width) * cue.height, uint8_t(1));
    auto* palette = static_cast<uint32_t*>(av_mallocz(4 * sizeof(uint32_t)));
    palette[1] = 0xFFFFFFFFu;
    rect->data[1] = reinterpret_cast<uint8_t*>(palette);
    return sub;
}

}  // namespace

// Writes a Matroska file with one DVD subtitle stream, one packet per cue. A width or height of
// zero or less produces a stream that states no frame size. A false return can leave a partial
// file behind.
bool MakeDvdSubtitleFile(const fs::path& file, const std::vector<BoxCue>& cues, int width, int height) {
    DvdWriter w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", file.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    w.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!w.encoder) return false;
    w.encoder->time_base = AVRational{1, 1000};
    // The encoder refuses to work without a frame size; a stream without one gets its header
    // written without the "size:" line.
    const bool sized = width > 0 && height > 0;
    w.encoder->width = sized ? width : 720;
    w.encoder->height = sized ? height : 576;
    if (avcodec_open2(w.encoder, codec, nullptr) < 0) return false;
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, w.encoder) < 0) return false;
    if (!sized) {
        AVCodecParameters* par = stream->codecpar;
        std::string header(reinterpret_cast<const char*>(par->extradata), size_t(par->extradata_size));
        const size_t line = header.find("size:");
        // Removes the line together with its newline. If the header began with "size: 720x576\n",
        // line would be 0 and the newline at 13, so 14 characters go.
        if (line != std::string::npos) header.erase(line, header.find('\n', line) - line + 1);
        std::copy(header.begin(), header.end(), par->extradata);
        // The header only gets shorter, so it is rewritten in place; the leftover tail is zeroed
        // and extradata_size reduced to match.
        std::fill(par->extradata + header.size(), par->extradata + par->extradata_size, 0);
        par->extradata_size = int(header.size());
        par->width = par->height = 0;
    }
    // This is a request only: the muxer may pick another time base in avformat_write_header, hence
    // the rescaling of each packet below.
    stream->time_base = AVRational{1, 1000};
    if (avio_open(&w.format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    std::vector<uint8_t> buffer(1 << 20);
    for (const BoxCue& cue : cues) {
        AVSubtitle sub = BoxSubtitle(cue);
        const int size = avcodec_encode_subtitle(w.encoder, buffer.data(), int(buffer.size()), &sub);
        // Freed before the size is tested, so a failed encode releases the bitmap as well.
        avsubtitle_free(&sub);
        if (size <= 0) return false;
        AVPacket* packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, size) < 0) return false;
        std::copy_n(buffer.data(), size, packet->data);
        packet->pts = packet->dts = av_rescale_q(cue.startMs, AVRational{1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(cue.endMs - cue.startMs, AVRational{1, 1000}, stream->time_base);
        const int ret = av_interleaved_write_frame(w.format, packet);
        av_packet_free(&packet);
        if (ret < 0) return false;
    }
    return av_write_trailer(w.format) >= 0;
}

// Copies the streams without re-encoding into a sibling file, attaches a display matrix to the
// first video stream, then renames the copy over the original. If a step before the rename fails,
// the original stays as it was.
bool SetDisplayRotation(const fs::path& file, double clockwiseDegrees) {
    fs::path turned = file;
    // The extension is repeated at the end, as in "a.mp4.turned.mp4", because the muxer is guessed
    // from the file name.
    turned += ".turned" + file.extension().string();
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0) return false;
    AVFormatContext* out = nullptr;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
              avformat_alloc_output_context2(&out, nullptr, nullptr, turned.c_str()) >= 0;
    bool turnedOne = false;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(out, nullptr);
        ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
        if (!ok) break;
        // A tag from the input container may not be valid in the output; zero lets the muxer
        // choose one.
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !turnedOne) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            ok = matrix != nullptr;
            // FFmpeg 5.1 sets the angle clockwise and reads it back counter-clockwise.
            if (ok) av_display_rotation_set(matrix, clockwiseDegrees);
            turnedOne = true;
        }
    }
    // The matrix has to be attached before this point, since the header is where the muxer writes
    // it.
    ok = ok && avio_open(&out->pb, turned.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(in, packet) >= 0) {
        // Writing the header may have changed the output time base, so timestamps are converted
        // from the input stream's units for each packet.
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ok = ok && av_write_trailer(out) >= 0;
    // Reached on failure too, so out may be null or have no open file.
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    std::error_code ec;
    if (ok) fs::rename(turned, file, ec);
    return ok && !ec;
}

// Returns one type per stream in ffprobe's order, or an empty list when ffprobe fails, which is
// how the cancel test recognises a file without a trailer.
std::vector<std::string> ProbeStreamTypes(const fs::path& file) {
    std::string out;
    if (!RunFfprobe({"-show_entries", "stream=index,codec_type", "-of", "csv=p=0", file.string()}, out)) return {};
    // MPEG-TS lists its streams once more under their program: each index counts once.
    std::vector<std::string> types;
    std::set<std::string> seen;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        // Lines look like "0,video". For "0,video", "1,audio", "0,video" the third index is
        // already in seen, and the result is video, audio.
        if (comma == std::string::npos || !seen.insert(line.substr(0, comma)).second) continue;
        types.push_back(line.substr(comma + 1));
    }
    return types;
}

double ProbeDuration(const fs::path& file) {
    std::string out;
    if (!RunFfprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, out)) return -1.0;
    char* end = nullptr;
    const double value = std::strtod(out.c_str(), &end);
    // If strtod consumed nothing, as with "N/A", there is no duration to report and the result is
    // -1, the same as for a failed probe.
    return end == out.c_str() ? -1.0 : value;
}

// ffprobe decodes the selected stream to count its frames, so the number does not rest on
// container metadata. -1 means the probe failed; output that is not a number counts as 0.
int64_t CountFrames(const fs::path& file, const char* stream) {
    std::string out;
    if (!RunFfprobe({"-count_frames", "-select_streams", stream, "-show_entries", "stream=nb_read_frames", "-of",
                     "csv=p=0", file.string()},
                    out))
        return -1;
    return std::atoll(out.c_str());
}

std::wstring Wide(const fs::path& path) { return win32::PathFromNative(path.string()); }

fs::path MediaFixture::Clip(const std::string& name, const ClipSpec& spec) {
    const fs::path file = PathIn(name);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The path is returned even when making the clip failed.
    EXPECT_TRUE(MakeClip(file, spec)) << "ffmpeg could not make " << file;
    return file;
}

// Writes a list file that refers to media beside it, as an HLS playlist or an ffconcat script; any
// other kind returns false.
bool MakeSegmentList(const fs::path& file, const std::string& kind) {
    const fs::path folder = file.parent_path();
    ClipSpec spec;
    spec.seconds = 1.0;
    spec.width = 160;
    spec.height = 120;
    if (kind == "hls") {
        // The playlist is made under a fixed name and then renamed, so the requested file can
        // carry any extension.
        const fs::path playlist = folder / "segments.m3u8";
        spec.format = "hls";
        // The segment length of 10 seconds exceeds the one-second clip, so a single segment
        // results.
        spec.extraArgs = {"-hls_time", "10", "-hls_segment_filename", (folder / "other%d.ts").string()};
        if (!MakeClip(playlist, spec)) return false;
        std::error_code ec;
        fs::rename(playlist, file, ec);
        return !ec;
    }
    if (kind == "concat") {
        if (!MakeClip(folder / "other.mp4", spec)) return false;
        std::ofstream list(file, std::ios::binary);
        list << "ffconcat version 1.0\nfile other.mp4\n";
        return static_cast<bool>(list);
    }
    return false;
}

bool ReturnsWithoutAWriter(const fs::path& fifo, const std::function<void()>& run) {
    const testing_support::FifoSource source(fifo);
    // When the pipe could not be made, run is never called and the result is false.
    return source.made() && source.FinishesWithoutBlocking(run);
}

// Overwrites bytes at a distance from the first occurrence of marker, keeping the total length.
// With "abcdefgh", marker "cd", offset 2 and value "XY", the write starts at 2 + 2 = 4 and gives
// "abcdXYgh"; a negative offset reaches before the marker. The result is empty when the marker is
// absent or the write would leave the buffer.
std::string Restated(const std::string& bytes, const std::string& marker, std::ptrdiff_t offset,
                     const std::string& value) {
    const size_t at = bytes.find(marker);
    // The sum is tested as a signed number first, since a negative one would wrap to a huge value
    // once cast to size_t.
    if (at == std::string::npos || std::ptrdiff_t(at) + offset < 0 ||
        size_t(std::ptrdiff_t(at) + offset) + value.size() > bytes.size())
        return {};
    std::string crafted = bytes;
    return crafted.replace(size_t(std::ptrdiff_t(at) + offset), value.size(), value);
}

std::string BigEndianDouble(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes(8, '\0');
    // Shifting puts the top byte first whatever the host's byte order: i = 0 shifts by 56, i = 7
    // by 0. The value 1.0 becomes 3F F0 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) bytes[size_t(i)] = char(bits >> (8 * (7 - i)));
    return bytes;
}

std::string CompressedSwf(const std::string& fws) {
    if (fws.compare(0, 3, "FWS") != 0 || fws.size() < 8) return {};
    // compressBound gives the worst case for the buffer; compress2 then sets size to the bytes
    // really used, and the rest is cut off below.
    uLongf size = compressBound(uLong(fws.size() - 8));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(fws.data() + 8),
                  uLong(fws.size() - 8), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    // Only the signature changes in the eight-byte header. The version and length are copied
    // uncompressed, and the length still describes the unpacked file, as the format requires.
    return "CWS" + fws.substr(3, 5) + packed.substr(0, size);
}

namespace {

// The most the child ever held in memory (VmHWM), in bytes; 0 when it cannot be read.
uint64_t PeakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this figure in kB, so a line with 2048 yields 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

}  // namespace

// Runs the function in a forked child, so a crash, hang or memory runaway there does not take the
// test process down. Returns the child's exit code, 0 to 255, or -1 when the fork failed, a limit
// was passed or a signal ended it.
int AnswerInChild(const std::function<int()>& run) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    // _exit skips the exit handlers and stream flushing inherited from the parent. The mask turns
    // a -1 from run into 255, distinct from the -1 that means no answer.
    if (child == 0) _exit(run() & 0xFF);
    // Guards against a hang or a runaway, not measures of speed: far beyond any answer on a slow
    // or busy machine, and far above what one small clip takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildDeadlineSeconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // The memory figure is a high-water mark, so a spike between two polls still counts if the
        // child is alive at the next one.
        if (std::chrono::steady_clock::now() > deadline || PeakMemory(child) > kChildMemoryBudget) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opening or refusing a crafted file both count as an answer, 0 or 1; only -1 fails the test. Each
// file is tried in its own child, so one bad case does not stop the rest.
void ExpectEachOpenAnswers(const fs::path& dir, const std::vector<CraftedFile>& files, const std::string& extension) {
    int n = 0;
    for (const CraftedFile& crafted : files) {
        SCOPED_TRACE(crafted.name);
        const fs::path file = dir / ("crafted-" + std::to_string(n++) + extension);
        // The temporary stream is destroyed at the end of this statement, so the bytes are on file
        // before the child opens it.
        std::ofstream(file, std::ios::binary) << crafted.bytes;
        EXPECT_NE(AnswerInChild([&] {
                      MCDeMuxerBase demuxer;
                      return demuxer.InitDeMuxer(file.string(), nullptr) == 0 ? 0 : 1;
                  }),
                  -1)
            << "the open never answered";
    }
}

}  // namespace media_fixtures
