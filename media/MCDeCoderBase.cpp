#include "MCDeCoderBase.h"

#include <cstdint>
#include <utility>

namespace {

constexpr uint32_t kOpenEndTime = 0xFFFFFFFFu;

bool IsEndPacket(const AVPacket* packet) {
    return packet == nullptr || packet->data == nullptr || packet->size == 0;
}

// A bitmap rectangle without area shows nothing; only ASS lines may come without a size.
bool HasEmptyBitmap(const AVSubtitle& subtitle) {
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if ((rect->w == 0 || rect->h == 0) && rect->type != SUBTITLE_ASS) return true;
    }
    return false;
}

AVSubtitle EmptySubtitle() {
    AVSubtitle subtitle{};
    subtitle.pts = AV_NOPTS_VALUE;
    return subtitle;
}

}  // namespace

MCDeCoderBase::MCDeCoderBase()
    : m_heldPacket(av_packet_alloc()), m_heldSubtitle(EmptySubtitle()) {}

MCDeCoderBase::~MCDeCoderBase() {
    avcodec_free_context(&m_context);
    av_packet_free(&m_heldPacket);
    ClearHeldSubtitle();
}

int MCDeCoderBase::InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                               AVDictionary** options) {
    m_packetTimeBase = packetTimeBase;
    AVDictionary* ownOptions = nullptr;
    AVDictionary** opts = options != nullptr ? options : &ownOptions;

    AVCodecContext* context = nullptr;
    int result = 0;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) {
        result = AVERROR_DECODER_NOT_FOUND;
    } else if ((context = avcodec_alloc_context3(codec)) == nullptr) {
        result = AVERROR(ENOMEM);
    } else if ((result = avcodec_parameters_to_context(context, parameters)) >= 0) {
        // FFmpeg 5 always hands out reference-counted frames and ASS subtitle lines, so the
        // old switches for both are not set.
        context->pkt_timebase = packetTimeBase;
        // As the ffmpeg command does: as many threads as the codec can use (frame and slice
        // threads where it has them), unless the caller chose a count.
        if (av_dict_get(*opts, "threads", nullptr, 0) == nullptr) av_dict_set(opts, "threads", "auto", 0);
        result = avcodec_open2(context, codec, opts);
        if (result >= 0) {
            avcodec_free_context(&m_context);
            m_context = context;
            av_dict_free(&ownOptions);
            return 0;
        }
    }
    av_dict_free(opts);
    avcodec_free_context(&context);
    SetEngineError(m_error, result, "MCDeCoderBase::InitDeCoder");
    return result;
}

int MCDeCoderBase::SendPacket(AVPacket* packet) {
    if (m_context == nullptr) {
        if (packet != nullptr) av_packet_unref(packet);
        return 0;
    }
    const AVMediaType type = m_context->codec_type;
    const bool frames = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
    if (IsEndPacket(packet)) {
        m_drained = true;
        if (packet != nullptr) av_packet_unref(packet);
        if (frames) avcodec_send_packet(m_context, nullptr);
        return 0;
    }
    av_packet_unref(m_heldPacket);
    av_packet_move_ref(m_heldPacket, packet);
    if (!frames) return 0;  // subtitles are decoded by ReceiveFrame

    // The owner takes every waiting frame before it sends, so a decoder that keeps answering
    // EAGAIN will not change its mind: after a bounded number of tries the packet is dropped,
    // as one that failed to decode.
    for (int tries = 1;; ++tries) {
        const int result = avcodec_send_packet(m_context, m_heldPacket);
        if (result != AVERROR(EAGAIN) || m_abort.load()) return result == AVERROR_EOF ? 0 : result;
        if (tries >= kMaxResends) {
            av_packet_unref(m_heldPacket);
            return result;
        }
    }
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle) {
    if (m_context == nullptr) return AVERROR(EINVAL);
    switch (m_context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return frame != nullptr ? ReceiveVideo(frame) : AVERROR(EINVAL);
    case AVMEDIA_TYPE_AUDIO:
        return frame != nullptr ? ReceiveAudio(frame) : AVERROR(EINVAL);
    case AVMEDIA_TYPE_SUBTITLE:
        return subtitle != nullptr ? ReceiveSubtitle(subtitle) : AVERROR(EINVAL);
    default:
        return AVERROR(EAGAIN);
    }
}

int MCDeCoderBase::ReceiveVideo(AVFrame* frame) {
    const int result = avcodec_receive_frame(m_context, frame);
    if (result == AVERROR_EOF) return EndOfOutput();
    if (result < 0) return result;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        frame->pts = frame->best_effort_timestamp;
    else if (frame->pkt_dts != AV_NOPTS_VALUE)
        frame->pts = frame->pkt_dts;
    return 0;
}

int MCDeCoderBase::ReceiveAudio(AVFrame* frame) {
    const int result = avcodec_receive_frame(m_context, frame);
    if (result == AVERROR_EOF) return EndOfOutput();
    if (result < 0) return result;
    // Audio times count samples, so a frame without a time continues the one before it.
    const AVRational sampleBase{1, frame->sample_rate};
    if (frame->pts != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(frame->pts, m_packetTimeBase, sampleBase);
    else if (m_nextAudioTime != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(m_nextAudioTime, m_nextTimeBase, sampleBase);
    if (frame->pts != AV_NOPTS_VALUE) {
        m_nextAudioTime = frame->pts + frame->nb_samples;
        m_nextTimeBase = sampleBase;
        frame->best_effort_timestamp = frame->pts;
    }
    return 0;
}

int MCDeCoderBase::ReceiveSubtitle(AVSubtitle* subtitle) {
    if (m_drained) {
        if (m_heldSubtitle.pts == AV_NOPTS_VALUE) return EndOfOutput();
        std::swap(m_heldSubtitle, *subtitle);
        m_heldSubtitle = EmptySubtitle();
        return 0;
    }
    int got = 0;
    const int result = avcodec_decode_subtitle2(m_context, subtitle, &got, m_heldPacket);
    bool handedOut = false;
    if (result >= 0 && got != 0) {
        if (HasEmptyBitmap(*subtitle)) {
            // Nobody shows a refused subtitle; freeing it here keeps it from leaking.
            avsubtitle_free(subtitle);
        } else {
            if (subtitle->pts == AV_NOPTS_VALUE) subtitle->pts = m_heldPacket->pts;
            av_packet_unref(m_heldPacket);
            if (m_heldSubtitle.pts == AV_NOPTS_VALUE) {
                std::swap(m_heldSubtitle, *subtitle);
            } else {
                // An open end lasts until the next subtitle begins.
                if (m_heldSubtitle.end_display_time == kOpenEndTime) {
                    m_heldSubtitle.end_display_time = static_cast<uint32_t>(
                        av_rescale_q(subtitle->pts - m_heldSubtitle.pts, AVRational{1, 1000000},
                                     AVRational{1, 1000}));
                }
                std::swap(m_heldSubtitle, *subtitle);
                handedOut = true;
            }
        }
    }
    if (result < 0) return AVERROR(EAGAIN);
    if (handedOut) return 0;
    if (m_heldPacket->data != nullptr && m_heldPacket->size > 0) return AVERROR(EAGAIN);
    return EndOfOutput();
}

int MCDeCoderBase::EndOfOutput() {
    Flush();
    return AVERROR_EOF;
}

void MCDeCoderBase::Flush() {
    m_drained = false;
    if (m_context != nullptr) avcodec_flush_buffers(m_context);
}

void MCDeCoderBase::Abort() { m_abort.exchange(true); }

void MCDeCoderBase::ResetAbort() { m_abort.exchange(false); }

void MCDeCoderBase::ClearHeldSubtitle() {
    if (m_heldSubtitle.pts != AV_NOPTS_VALUE || m_heldSubtitle.num_rects != 0)
        avsubtitle_free(&m_heldSubtitle);
    m_heldSubtitle = EmptySubtitle();
}
