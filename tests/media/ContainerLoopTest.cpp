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
#include "EngineOptions.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCMuxerBase.h"
#include "MediaFixtures.h"
#include "OutputStreamParameters.h"
#include "TempDir.h"

namespace {

using av_pointers::DictPtr;
using av_pointers::FramePtr;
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

// The video of one source re-encoded with the engine's H.264 encoder on its way to the muxer.
class VideoReencoder {
public:
    VideoReencoder(MCDeMuxerBase& demuxer, MCMuxerBase& muxer)
        : m_demuxer(demuxer), m_muxer(muxer), m_frame(av_frame_alloc()),
          m_packet(av_packet_alloc()) {}

    // Opens decoder and encoder and adds the output stream; empty text or the failing record.
    std::string Open() {
        const AVStream* in = m_demuxer.formatContext->streams[m_demuxer.bestVideo];
        if (m_decoder.InitDeCoder(in->codecpar, in->time_base, nullptr) < 0)
            return m_decoder.GetError().message;
        EngineOptions options;
        options.useHardware = false;
        AVCodecParameters* built = nullptr;
        AVDictionary* encoderOptions = nullptr;
        if (BuildOutputParameters(options, AV_CODEC_ID_H264, in, &built, &encoderOptions,
                                  &m_encoderTimeBase) < 0)
            return "BuildOutputParameters";
        ParametersPtr parameters(built);
        DictPtr dict(encoderOptions);
        if (m_muxer.formatContext->oformat->flags & AVFMT_GLOBALHEADER) {
            AVDictionary* d = dict.release();
            av_dict_set(&d, "flags", "+global_header", AV_DICT_APPEND);
            dict.reset(d);
        }
        AVDictionary* d = dict.release();
        const int ret = m_encoder.InitEnCoder(parameters.get(), m_encoderTimeBase, &d,
                                              m_decoder.GetCodecContext());
        dict.reset(d);
        if (ret < 0) return m_encoder.GetError().message;
        AVRational timeBase = m_encoderTimeBase;
        m_outIndex = m_muxer.AddStream(parameters.get(), &timeBase);
        if (m_outIndex < 0) return m_muxer.error.message;
        CopyContextToStream(m_muxer.formatContext->streams[m_outIndex], m_encoder.GetCodecContext());
        return {};
    }

    // A video packet of the source, or null at the end of input.
    int Feed(AVPacket* packet) {
        m_decoder.SendPacket(packet);
        int ret = 0;
        while ((ret = m_decoder.ReceiveFrame(m_frame.get(), nullptr)) == 0) {
            const AVStream* in = m_demuxer.formatContext->streams[m_demuxer.bestVideo];
            m_frame->pts = av_rescale_q(m_frame->pts, in->time_base, m_encoderTimeBase);
            if (m_encoder.SendFrame(m_frame.get(), nullptr) == 0 && Drain() != AVERROR(EAGAIN))
                return -1;
        }
        if (ret == AVERROR_EOF) {
            m_encoder.SendFrame(nullptr, nullptr);
            return Drain() == AVERROR_EOF ? 0 : -1;
        }
        return ret == AVERROR(EAGAIN) ? 0 : ret;
    }

private:
    // Writes what the encoder has ready; its last answer (EAGAIN, EOF or an error).
    int Drain() {
        int ret = 0;
        while ((ret = m_encoder.EnCodeFrame(m_packet.get())) == 0) {
            const AVStream* out = m_muxer.formatContext->streams[m_outIndex];
            av_packet_rescale_ts(m_packet.get(), m_encoder.GetCodecContext()->time_base,
                                 out->time_base);
            m_packet->stream_index = m_outIndex;
            if (m_muxer.WritePacket(m_packet.get()) < 0) return -1;
        }
        return ret;
    }

    MCDeMuxerBase& m_demuxer;
    MCMuxerBase& m_muxer;
    MCDeCoderBase m_decoder;
    MCEnCoderBase m_encoder;
    AVRational m_encoderTimeBase{0, 1};
    int m_outIndex = -1;
    FramePtr m_frame;
    PacketPtr m_packet;
};

// Re-encodes the best video stream of `source` and copies its best audio into `destination`;
// empty text on success, else the failing record.
std::string ReencodeVideo(const fs::path& source, const fs::path& destination) {
    MCDeMuxerBase demuxer;
    MCMuxerBase muxer;
    if (demuxer.InitDeMuxer(source.string(), nullptr) < 0) return demuxer.error.message;
    if (muxer.InitOutputFmt(destination.string(), nullptr) < 0) return muxer.error.message;
    VideoReencoder video(demuxer, muxer);
    if (std::string failure = video.Open(); !failure.empty()) return failure;
    StreamMap copied;
    if (AddCopiedStream(demuxer, muxer, demuxer.bestAudio, copied) < 0) return muxer.error.message;
    if (muxer.WriteHead(nullptr) < 0) return muxer.error.function + " " + muxer.error.message;
    PacketPtr packet(av_packet_alloc());
    int ret = 0;
    while ((ret = demuxer.GetStreamPacket(packet.get())) == 0) {
        const bool isVideo = packet->stream_index == demuxer.bestVideo;
        if (isVideo ? video.Feed(packet.get()) < 0
                    : WriteCopied(demuxer, muxer, copied, packet.get()) < 0)
            return muxer.error.function + " " + muxer.error.message;
    }
    if (ret != AVERROR_EOF) return demuxer.error.message;
    if (video.Feed(nullptr) < 0) return "draining: " + muxer.error.message;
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
        EXPECT_EQ(media_fixtures::CountFrames(out), 25);
    }
}

// Re-encoded with the engine's H.264 rules, so the stream differs from the source's; every
// frame arrives.
TEST_F(ContainerLoopTest, VideoIsReencodedWithTheEnginesH264IntoMp4MkvAndTs) {
    const fs::path source = Source();
    ASSERT_NE(testing_support::TempDir::ReadFile(source).find("bframes=3 "), std::string::npos);
    for (const char* container : kContainers) {
        SCOPED_TRACE(container);
        const fs::path out = PathIn(std::string("reencoded.") + container);
        ASSERT_EQ(ReencodeVideo(source, out), "");
        EXPECT_EQ(ProbeStreams(out), "h264,video\naac,audio\n");
        EXPECT_EQ(media_fixtures::CountFrames(out), 25);
        // x264 writes its settings into the stream: the engine's two B-frames, not the three
        // the source was made with.
        const std::string bytes = testing_support::TempDir::ReadFile(out);
        EXPECT_NE(bytes.find("bframes=2 "), std::string::npos);
    }
}

}  // namespace
