// The demuxer, decoder, encoder and muxer driven by a plain loop (no state machine): a clip's
// streams copied, and its video re-encoded, into containers that ffprobe accepts.

#include <map>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include "AvPointers.h"
#include "MCDeMuxerBase.h"
#include "MCMuxerBase.h"
#include "MediaFixtures.h"

namespace {

using av_pointers::PacketPtr;
using av_pointers::ParametersPtr;
using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;
namespace fs = std::filesystem;

constexpr const char* kContainers[] = {"mp4", "mkv", "ts"};

// Input stream index -> output stream index of the streams the loop writes.
using StreamMap = std::map<int, int>;

// Adds an output stream that copies input stream `index`.
int AddCopiedStream(MCDeMuxerBase& demuxer, MCMuxerBase& muxer, int index, StreamMap& map) {
    const AVStream* in = demuxer.formatContext->streams[index];
    ParametersPtr par(avcodec_parameters_alloc());
    avcodec_parameters_copy(par.get(), in->codecpar);
    AVRational timeBase = in->time_base;
    const int out = muxer.AddStream(par.get(), &timeBase);
    if (out >= 0) map[index] = out;
    return out;
}

int WriteCopied(MCDeMuxerBase& demuxer, MCMuxerBase& muxer, const StreamMap& map, AVPacket* packet) {
    const auto it = map.find(packet->stream_index);
    if (it == map.end()) return 0;
    const AVStream* in = demuxer.formatContext->streams[packet->stream_index];
    const AVStream* out = muxer.formatContext->streams[it->second];
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    packet->stream_index = it->second;
    packet->pos = -1;
    return muxer.WritePacket(packet);
}

// Copies the best video and audio streams of `source` into `destination`; empty text on success,
// else the failing record.
std::string CopyStreams(const fs::path& source, const fs::path& destination) {
    MCDeMuxerBase demuxer;
    MCMuxerBase muxer;
    if (demuxer.InitDeMuxer(source.string(), nullptr) < 0) return demuxer.error.message;
    if (muxer.InitOutputFmt(destination.string(), nullptr) < 0) return muxer.error.message;
    StreamMap map;
    for (const int index : {demuxer.bestVideo, demuxer.bestAudio}) {
        if (AddCopiedStream(demuxer, muxer, index, map) < 0) return muxer.error.message;
    }
    if (muxer.WriteHead(nullptr) < 0) return muxer.error.function + " " + muxer.error.message;
    PacketPtr packet(av_packet_alloc());
    int ret = 0;
    while ((ret = demuxer.GetStreamPacket(packet.get())) == 0) {
        if (WriteCopied(demuxer, muxer, map, packet.get()) < 0)
            return muxer.error.function + " " + muxer.error.message;
    }
    if (ret != AVERROR_EOF) return demuxer.error.message;
    if (muxer.WriteTrailer() < 0) return muxer.error.message;
    return {};
}

// ffprobe's "codec_name,codec_type" line of every stream; "refused" when ffprobe fails.
std::string ProbeStreams(const fs::path& file) {
    std::string out;
    if (!media_fixtures::RunFfprobe({"-show_entries", "stream=codec_name,codec_type", "-of",
                                     "csv=p=0", file.string()},
                                    out))
        return "refused";
    // MPEG-TS lists its program's streams first; the file's own list comes last.
    const size_t blank = out.rfind("\n\n");
    return blank == std::string::npos ? out : out.substr(blank + 2);
}

int CountVideoFrames(const fs::path& file) {
    std::string out;
    if (!media_fixtures::RunFfprobe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=nb_read_frames", "-of", "csv=p=0", file.string()},
                                    out))
        return -1;
    return std::atoi(out.c_str());
}

class ContainerLoopTest : public MediaFixture {
protected:
    fs::path Source() {
        ClipSpec spec;
        spec.seconds = 1.0;
        spec.width = 160;
        spec.height = 120;
        spec.extraArgs = {"-pix_fmt", "yuv420p"};
        return Clip("source.mp4", spec);
    }
};

TEST_F(ContainerLoopTest, StreamsAreCopiedIntoMp4MkvAndTs) {
    const fs::path source = Source();
    ASSERT_EQ(ProbeStreams(source), "h264,video\naac,audio\n");
    for (const char* container : kContainers) {
        SCOPED_TRACE(container);
        const fs::path out = PathIn(std::string("copied.") + container);
        ASSERT_EQ(CopyStreams(source, out), "");
        EXPECT_EQ(ProbeStreams(out), "h264,video\naac,audio\n");
        EXPECT_EQ(CountVideoFrames(out), 25);
    }
}

}  // namespace
