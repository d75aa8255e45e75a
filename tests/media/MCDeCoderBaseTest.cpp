/*
 * Feeds MCDeCoderBase small inputs whose results can be worked out by hand: silent PCM and one
 * grey picture built in memory, and H.264 and subtitle clips read back from disk. After
 * InitDeCoder, packets go in through SendPacket and results come out of ReceiveFrame, which
 * returns 0 for each one handed over. For audio and video, AVERROR(EAGAIN) asks for another packet
 * and AVERROR_EOF ends a drain begun by an empty packet. SendPacket takes over a packet's
 * contents, so tests that reuse packets send clones.
 */
#include "MCDeCoderBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "AvPointers.h"
#include "MediaFixtures.h"

namespace {

using namespace av_pointers;

PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }
FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }

// Mono 16-bit PCM: every packet of `samples` samples is a frame of that many samples.
ParametersPtr PcmParameters(int sampleRate) {
    // PCM has no header to parse, so these few fields are enough to open its decoder.
    ParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->sample_rate = sampleRate;
    par->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&par->ch_layout, 1);
    return par;
}

PacketPtr DataPacket(int bytes, int64_t pts, int64_t dts) {
    PacketPtr packet = MakePacket();
    EXPECT_EQ(av_new_packet(packet.get(), bytes), 0);
    // av_new_packet leaves the payload uninitialised; zeros are silence as S16 samples and black
    // as GRAY8 pixels.
    std::fill(packet->data, packet->data + bytes, 0);
    packet->pts = pts;
    packet->dts = dts;
    return packet;
}

InputPtr OpenInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed open
    // leaves context null, so the caller gets an empty InputPtr and has to test it.
    EXPECT_EQ(avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0) << path;
    InputPtr input(context);
    if (context != nullptr) {
        EXPECT_GE(avformat_find_stream_info(context, nullptr), 0);
    }
    return input;
}

// Every packet of the stream in file order.
std::vector<PacketPtr> ReadPackets(AVFormatContext* input, int streamIndex) {
    std::vector<PacketPtr> packets;
    // Storing a packet moves it out of the loop variable, so each turn allocates a new one. End of
    // file and a read error both end the loop, so callers check how many packets they got.
    for (PacketPtr packet = MakePacket(); av_read_frame(input, packet.get()) >= 0;
         packet = MakePacket()) {
        if (packet->stream_index == streamIndex) {
            packets.push_back(std::move(packet));
        } else {
            av_packet_unref(packet.get());
        }
    }
    return packets;
}

}  // namespace

TEST(MCDeCoderBaseTest, CodecWithoutDecoderIsRecorded) {
    for (AVCodecID id : {AV_CODEC_ID_NONE, AV_CODEC_ID_SMPTE_KLV}) {
        SCOPED_TRACE(id);
        ParametersPtr par(avcodec_parameters_alloc());
        par->codec_id = id;
        par->codec_type = AVMEDIA_TYPE_DATA;
        MCDeCoderBase decoder;
        EXPECT_EQ(decoder.InitDeCoder(par.get(), AVRational{1, 1000}, nullptr),
                  AVERROR_DECODER_NOT_FOUND);
        // A failed init must leave no context behind, while the error record keeps the code, the
        // function and a message that reads "decoder not found".
        EXPECT_EQ(decoder.GetCodecContext(), nullptr);
        EXPECT_EQ(decoder.GetError().code, AVERROR_DECODER_NOT_FOUND);
        EXPECT_EQ(decoder.GetError().function, "MCDeCoderBase::InitDeCoder");
        EXPECT_EQ(decoder.GetError().message, "未找到解码器");
    }
}

TEST(MCDeCoderBaseTest, AudioTimesCountSamples) {
    constexpr int64_t kNone = AV_NOPTS_VALUE;
    // Frame times are counted in samples, whatever the packet time base. 90000 ticks of 1/90000 s
    // are one second, 48000 samples at 48 kHz, and the untimed packet after it continues at 48000
    // + 1024 = 49024. In the last case the first frame ends at 1024, but the packet at 1000 ms
    // moves the count to 8000.
    const struct {
        const char* name;
        int sampleRate;
        AVRational packetTimeBase;
        std::vector<int64_t> packetTimes;
        std::vector<int64_t> frameTimes;
    } kCases[] = {
        {"no times at 44100 Hz", 44100, {1, 44100}, {kNone, kNone, kNone}, {0, 1024, 2048}},
        {"90 kHz time then none", 48000, {1, 90000}, {90000, kNone, kNone},
         {48000, 49024, 50048}},
        {"times resume after a gap", 8000, {1, 1000}, {kNone, 1000, kNone}, {0, 8000, 9024}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MCDeCoderBase decoder;
        ParametersPtr par = PcmParameters(c.sampleRate);
        ASSERT_EQ(decoder.InitDeCoder(par.get(), c.packetTimeBase, nullptr), 0);
        FramePtr frame = MakeFrame();
        for (size_t i = 0; i < c.packetTimes.size(); ++i) {
            // Mono 16-bit samples take two bytes each, so 2048 bytes decode to one frame of 1024
            // samples.
            PacketPtr packet = DataPacket(1024 * 2, c.packetTimes[i], c.packetTimes[i]);
            decoder.SendPacket(packet.get());
            EXPECT_EQ(packet->data, nullptr) << "the decoder takes the packet over";
            ASSERT_EQ(decoder.ReceiveFrame(frame.get(), nullptr), 0);
            EXPECT_EQ(frame->nb_samples, 1024);
            EXPECT_EQ(frame->pts, c.frameTimes[i]) << "frame " << i;
            EXPECT_EQ(frame->best_effort_timestamp, c.frameTimes[i]);
            av_frame_unref(frame.get());
            // One packet gives exactly one frame, so a second receive must ask for more input.
            EXPECT_EQ(decoder.ReceiveFrame(frame.get(), nullptr), AVERROR(EAGAIN));
        }
    }
}

TEST(MCDeCoderBaseTest, VideoFrameWithoutPtsTakesPacketDts) {
    ParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->format = AV_PIX_FMT_GRAY8;
    par->width = 4;
    par->height = 4;
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(par.get(), AVRational{1, 90000}, nullptr), 0);
    // A 4x4 GRAY8 picture is 16 bytes. With no pts, the frame takes the dts of 3000, still in
    // packet ticks rather than rescaled as audio times are.
    PacketPtr packet = DataPacket(16, AV_NOPTS_VALUE, 3000);
    decoder.SendPacket(packet.get());
    FramePtr frame = MakeFrame();
    ASSERT_EQ(decoder.ReceiveFrame(frame.get(), nullptr), 0);
    EXPECT_EQ(frame->pts, 3000);
}

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;
using media_fixtures::SubtitleCue;

class MCDeCoderBaseClipTest : public MediaFixture {
protected:
    // A one-second H.264 clip whose decoder holds frames back (B-frames).
    std::vector<PacketPtr> H264Packets(AVRational* timeBase, ParametersPtr* parameters) {
        ClipSpec spec;
        spec.seconds = 1.0;
        spec.audio = false;
        spec.width = 64;
        spec.height = 48;
        spec.videoCodec = "libx264";
        InputPtr input = OpenInput(Clip("h264.mkv", spec).string());
        if (!input) return {};
        const AVStream* stream = input->streams[0];
        *timeBase = stream->time_base;
        // The stream's parameters are freed with the input when this function returns, so the
        // caller gets its own copy.
        parameters->reset(avcodec_parameters_alloc());
        avcodec_parameters_copy(parameters->get(), stream->codecpar);
        return ReadPackets(input.get(), 0);
    }
};

// Frames handed out until the decoder asks for more (or ends).
int TakeFrames(MCDeCoderBase& decoder, int* last) {
    FramePtr frame = MakeFrame();
    int count = 0;
    for (;;) {
        *last = decoder.ReceiveFrame(frame.get(), nullptr);
        // The nonzero result is left in *last so that the caller can tell a hungry decoder
        // (EAGAIN) from a drained one (EOF).
        if (*last != 0) return count;
        ++count;
        av_frame_unref(frame.get());
    }
}

}  // namespace

TEST_F(MCDeCoderBaseClipTest, EmptyPacketDrainsThenDecoderTakesPacketsAgain) {
    AVRational timeBase{0, 1};
    ParametersPtr parameters;
    std::vector<PacketPtr> packets = H264Packets(&timeBase, &parameters);
    ASSERT_EQ(packets.size(), 25u);
    MCDeCoderBase decoder;
    ASSERT_EQ(decoder.InitDeCoder(parameters.get(), timeBase, nullptr), 0);

    // Once drained, an FFmpeg decoder refuses packets until it is flushed, so the second round
    // passes only if MCDeCoderBase has made it ready again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int last = 0;
        int fed = 0;
        for (const PacketPtr& packet : packets) {
            // A clone shares the data but is a separate packet, which leaves the original intact
            // for the second round.
            PacketPtr copy(av_packet_clone(packet.get()));
            decoder.SendPacket(copy.get());
            fed += TakeFrames(decoder, &last);
            ASSERT_EQ(last, AVERROR(EAGAIN));
        }
        // A newly allocated packet has null data and size 0, which signals the end of the stream.
        PacketPtr end = MakePacket();
        decoder.SendPacket(end.get());
        const int drained = TakeFrames(decoder, &last);
        EXPECT_EQ(last, AVERROR_EOF);
        EXPECT_GT(drained, 0) << "frames held back come out after the empty packet";
        // Held-back frames are delayed, not lost: if 23 come out while feeding, 2 must come out of
        // the drain.
        EXPECT_EQ(fed + drained, 25);
    }
}

TEST_F(MCDeCoderBaseClipTest, PacketsTheDecoderKeepsRefusingAreGivenUp) {
    AVRational timeBase{0, 1};
    ParametersPtr parameters;
    std::vector<PacketPtr> packets = H264Packets(&timeBase, &parameters);
    ASSERT_FALSE(packets.empty());
    for (bool aborted : {false, true}) {
        SCOPED_TRACE(aborted);
        MCDeCoderBase decoder;
        AVDictionary* options = nullptr;
        // Several frame threads could take in more packets before one is refused; a single thread
        // keeps the refusals independent of the thread count.
        av_dict_set(&options, "threads", "1", 0);
        ASSERT_EQ(decoder.InitDeCoder(parameters.get(), timeBase, &options), 0);
        // Options the decoder did not use remain in the dictionary and are still the caller's to
        // free.
        av_dict_free(&options);
        if (aborted) decoder.Abort();
        // Nobody takes frames out, so the decoder soon answers EAGAIN to every packet: each
        // send must still come back, and say that its packet was given up.
        std::vector<int> sent;
        for (const PacketPtr& packet : packets) {
            PacketPtr copy(av_packet_clone(packet.get()));
            sent.push_back(decoder.SendPacket(copy.get()));
        }
        EXPECT_EQ(sent.front(), 0);
        EXPECT_EQ(sent.back(), AVERROR(EAGAIN));
        PacketPtr end = MakePacket();
        // The end signal must get through although the last data packet was refused; otherwise the
        // frames below would stop at EAGAIN instead of EOF.
        EXPECT_EQ(decoder.SendPacket(end.get()), 0);
        int last = 0;
        const int frames = TakeFrames(decoder, &last);
        EXPECT_EQ(last, AVERROR_EOF);
        EXPECT_GT(frames, 0);
        // Packets given up were never decoded, so fewer frames than packets come out.
        EXPECT_LT(frames, static_cast<int>(packets.size()));
    }
}

TEST_F(MCDeCoderBaseClipTest, SubtitleIsHeldUntilTheNextOneBegins) {
    const std::filesystem::path file = PathIn("cues.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(
        file, {{1000, 2000, "first"}, {4000, 5500, "second"}, {9000, 10000, "third"}}));
    constexpr uint32_t kOpen = 4294967295u;
    const struct {
        const char* name;
        bool unknownDurations;
        // Milliseconds after the cue's own start. From the file, the second cue lasts 5500 - 4000
        // = 1500. Left open, the first ends at 4000 - 1000 = 3000 and the second at 9000 - 4000 =
        // 5000, while the third has no successor and stays at kOpen.
        uint32_t ends[3];
    } kCases[] = {
        {"durations from the file", false, {1000, 1500, 1000}},
        // A duration of -1 leaves the end open: it becomes the gap to the next cue.
        {"open ends", true, {3000, 5000, kOpen}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        InputPtr input = OpenInput(file.string());
        ASSERT_TRUE(input);
        const AVStream* stream = input->streams[0];
        ASSERT_EQ(stream->codecpar->codec_type, AVMEDIA_TYPE_SUBTITLE);
        MCDeCoderBase decoder;
        ASSERT_EQ(decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr), 0);
        std::vector<PacketPtr> packets = ReadPackets(input.get(), 0);
        ASSERT_EQ(packets.size(), 3u);

        AVSubtitle subtitle{};
        std::vector<int64_t> starts;
        std::vector<uint32_t> ends;
        std::vector<std::string> lines;
        // Copies the text before avsubtitle_free releases it, and leaves the struct cleared for
        // the next receive.
        auto take = [&] {
            starts.push_back(subtitle.pts);
            ends.push_back(subtitle.end_display_time);
            lines.push_back(subtitle.num_rects > 0 && subtitle.rects[0]->ass != nullptr
                                ? subtitle.rects[0]->ass
                                : "");
            avsubtitle_free(&subtitle);
        };
        for (size_t i = 0; i < packets.size(); ++i) {
            if (c.unknownDurations) packets[i]->duration = -1;
            decoder.SendPacket(packets[i].get());
            // Sending cue i releases cue i - 1, so here EOF after the first send means that
            // nothing is ready yet, not that the stream has ended.
            const int result = decoder.ReceiveFrame(nullptr, &subtitle);
            if (i == 0) {
                EXPECT_EQ(result, AVERROR_EOF) << "the first cue is held back";
                continue;
            }
            ASSERT_EQ(result, 0) << "cue " << i;
            take();
        }
        PacketPtr end = MakePacket();
        // No further cue will come to push the third one out; the empty packet does it.
        decoder.SendPacket(end.get());
        ASSERT_EQ(decoder.ReceiveFrame(nullptr, &subtitle), 0);
        take();
        EXPECT_EQ(decoder.ReceiveFrame(nullptr, &subtitle), AVERROR_EOF);

        // Start times are in microseconds, unlike the ends: the cue at 1000 ms starts at 1000000.
        EXPECT_EQ(starts, (std::vector<int64_t>{1000000, 4000000, 9000000}));
        EXPECT_EQ(ends, (std::vector<uint32_t>{c.ends[0], c.ends[1], c.ends[2]}));
        ASSERT_EQ(lines.size(), 3u);
        // The ASS line carries other fields besides the cue's words, hence a search rather than a
        // comparison.
        EXPECT_NE(lines[0].find("first"), std::string::npos) << lines[0];
        EXPECT_NE(lines[2].find("third"), std::string::npos) << lines[2];
    }
}
