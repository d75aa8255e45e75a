/*
 * Turns decoded audio frames into frames of the encoder's format, rate and size by way of an
 * effect chain. Init reads both codec contexts and ConfigureFilter builds the chain;
 * SendFrameConvert then pushes frames in and GetFrameConvert takes full ones out until it answers
 * EAGAIN. Reset marks the end of input, after which GetFrameConvert drains what is left and ends
 * with AVERROR_EOF. m_nextTime, counted in samples at the input rate, is where the next frame is
 * expected and is how holes are found.
 */
#include "MCAudioConvertBase.h"

#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kDefaultFrameSize = 2048;
constexpr int kMaxChainChannels = 8;

// Zero stands for an unknown layout; only in native order does the mask describe the whole layout.
uint64_t LayoutMask(const AVChannelLayout& layout) {
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

std::shared_ptr<MCAudioFilter> NewFilter() {
    return std::make_shared<MCAudioFilter>(QAE::__gnrLinkerFfmpeg());
}

}  // namespace

MCAudioConvertBase::MCAudioConvertBase() : m_filter(NewFilter()) {}

// m_filter is used without a null check, so a missing one is replaced here.
MCAudioConvertBase::MCAudioConvertBase(std::shared_ptr<MCAudioFilter> filter)
    : m_filter(filter ? std::move(filter) : NewFilter()) {}

int MCAudioConvertBase::Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) {
    if (!decoder || !encoder || decoder->sample_rate <= 0) {
        SetEngineError(error, AVERROR(EINVAL), "MCAudioConvertBase::Init");
        return AVERROR(EINVAL);
    }
    m_inputFormat = decoder->sample_fmt;
    m_inputLayout = LayoutMask(decoder->ch_layout);
    m_inputChannels = decoder->ch_layout.nb_channels;
    m_inputRate = decoder->sample_rate;

    const AVRational inputBase{1, m_inputRate};
    // On a repeated Init the expected time moves to the new rate: 48000 at 48000 Hz becomes 44100
    // at 44100 Hz. A start of -1 keeps it.
    if (m_nextTimeBase.num > 0 && m_nextTimeBase.den > 0)
        m_nextTime = av_rescale_q(m_nextTime, m_nextTimeBase, inputBase);
    if (start != -1) m_nextTime = start;
    m_nextTimeBase = inputBase;

    m_outputFormat = encoder->sample_fmt;
    m_outputLayout = LayoutMask(encoder->ch_layout);
    m_outputChannels = encoder->ch_layout.nb_channels;
    m_outputRate = encoder->sample_rate;
    // Encoders that take any frame size report 0.
    m_frameSize = encoder->frame_size > 0 ? encoder->frame_size : kDefaultFrameSize;
    return ConfigureFilter(m_params);
}

// The settings come by value, so the format entry added below never reaches m_params and cannot
// pile up when the chain is rebuilt.
int MCAudioConvertBase::ConfigureFilter(AudioConvertParams settings) {
    // With more than 8 channels, say 10, a format effect asking for 8 is put ahead of the other
    // effects.
    if (m_inputChannels > kMaxChainChannels) {
        QAE::IAEArg* bag = QAE::__gnrArg();
        bag->SetInt("chnl_out", kMaxChainChannels);
        bag->SetInt("smplr_out", -1);
        bag->SetInt("fmt_out", -1);
        settings.effects.insert(settings.effects.begin(), EffectArgEntry(QAE::AE_EFFECT_FORMAT, bag));
    }
    m_filter = NewFilter();
    QAE::IAELinkerFfmpeg* linker = m_filter->linker;
    for (const EffectArgEntry& entry : settings.effects) {
        // The entry keeps its own bag; this temporary is released below whether or not an effect
        // was made for the type.
        QAE::IAEArg* bag = QAE::__gnrArg();
        bag->CopyFrom(entry.arg);
        if (QAE::IAEEffect* effect = QAE::__gnrEffect(QAE::AEEffectType(entry.type))) {
            effect->Arg()->CopyFrom(bag);
            linker->AddEffect(0, effect);
        }
        QAE::__releaseArg(&bag);
    }
    linker->SetFormats(0, QAE::__FffmtToAefmt(m_inputFormat), m_inputChannels, m_inputRate,
                       QAE::__FffmtToAefmt(m_outputFormat), m_outputChannels, m_outputRate);
    m_filter->frameSize = m_frameSize;
    m_filter->running = true;
    if (linker->Run(true) == 0) return 0;
    SetEngineError(error, AVERROR(EIO), "MCAudioConvertBase::ConfigureFilter");
    return AVERROR(EIO);
}

int MCAudioConvertBase::FillGap(const AVFrame* frame) {
    const int64_t gap = frame->pts - m_nextTime;
    // Only a hole longer than a tenth of a second counts: at 48000 Hz, 4800 samples are passed
    // over and 4801 are filled. The upper limit keeps the length within the int of nb_samples.
    if (gap <= 0 || double(gap) <= m_inputRate * 0.1 || gap >= INT32_MAX) return 0;
    AVFrame* silence = av_frame_alloc();
    if (!silence) return AVERROR(ENOMEM);
    silence->format = m_inputFormat;
    silence->sample_rate = m_inputRate;
    silence->nb_samples = int(gap);
    silence->pts = m_nextTime;
    int ret = av_channel_layout_copy(&silence->ch_layout, &frame->ch_layout);
    if (ret >= 0) ret = av_frame_get_buffer(silence, 0);
    if (ret >= 0) {
        av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                               silence->ch_layout.nb_channels, AVSampleFormat(silence->format));
        m_nextTime += gap;
        ret = m_filter->linker->PushFrame(0, silence);
    }
    av_frame_free(&silence);
    return ret == AVERROR_EOF ? 0 : ret;
}

int MCAudioConvertBase::SendFrameConvert(AVFrame* frame) {
    constexpr const char* kFunction = "MCAudioConvertBase::SendFrameConvert";
    if (!frame) return AVERROR(EINVAL);
    const int channels = frame->ch_layout.nb_channels;
    const uint64_t mask = LayoutMask(frame->ch_layout);
    // A mask that disagrees with the channel count is treated as unknown.
    const uint64_t layout = channels > 0 && av_popcount64(mask) == channels ? mask : 0;
    // A change of channel count under an unknown layout rebuilds the chain as well.
    if (layout != m_inputLayout || frame->sample_rate != m_inputRate ||
        (channels > 0 && channels != m_inputChannels)) {
        if (frame->sample_rate <= 0) {
            av_frame_unref(frame);
            SetEngineError(error, AVERROR(EINVAL), kFunction);
            return AVERROR(EINVAL);
        }
        m_inputLayout = layout;
        m_inputChannels = channels;
        // m_inputRate still holds the old rate here, so this must come before it is overwritten.
        if (m_inputRate > 0)
            m_nextTime = av_rescale_q(m_nextTime, AVRational{1, m_inputRate}, AVRational{1, frame->sample_rate});
        m_inputRate = frame->sample_rate;
        m_nextTimeBase = AVRational{1, m_inputRate};
        const int ret = ConfigureFilter(m_params);
        if (ret != 0) {
            av_frame_unref(frame);
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) SetEngineError(error, ret, kFunction);
            return ret;
        }
    }
    const bool first = !m_pushed;
    if (frame->pts == AV_NOPTS_VALUE) frame->pts = m_nextTime;
    else if (first && m_params.keepsSourceTimes) m_nextTime = frame->pts;  // no gap before the first
    m_pushed = true;
    // The chain counts samples, not times: a hole in the sound becomes silence of its length, or
    // what follows it would play early. Before the first frame only when asked: the chain keeps
    // a late start's offset.
    if (m_fillGaps || !first) {
        const int ret = FillGap(frame);
        if (ret < 0) {
            av_frame_unref(frame);
            SetEngineError(error, ret, kFunction);
            return ret;
        }
        // Frames are laid end to end, which absorbs small jitter: at 48000 Hz with 1024 expected,
        // a frame at 1100 is moved to 1024, while one at 11024 follows 10000 samples of silence.
        frame->pts = m_nextTime;
        m_nextTime += frame->nb_samples;
    } else {
        m_nextTime = frame->pts + frame->nb_samples;
    }
    const int ret = m_filter->linker->PushFrame(0, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        SetEngineError(error, ret, kFunction);
        return ret;
    }
    return 0;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* out) {
    QAE::IAELinkerFfmpeg* linker = m_filter->linker;
    const int buffered = linker->BufferedSamples();
    av_frame_unref(out);
    AVFrame* taken = nullptr;
    if (m_filter->running) {
        // More than a full frame must be waiting: with a size of 1024, 1024 buffered samples still
        // answer EAGAIN and 1025 give a frame.
        if (buffered <= m_frameSize) return AVERROR(EAGAIN);
        taken = linker->TakeFrame(m_frameSize, false);
    } else {
        if (buffered <= 0) return AVERROR_EOF;
        taken = linker->TakeFrame(m_frameSize, true);
        // The last frame counts as a full one; the library padded it with silence.
        if (taken) taken->nb_samples = m_frameSize;
    }
    int ret = AVERROR(EIO);
    if (taken) {
        ret = av_frame_ref(out, taken);
        av_frame_free(&taken);
    }
    if (ret != 0) SetEngineError(error, ret, "MCAudioConvertBase::GetFrameConvert");
    return ret;
}

void MCAudioConvertBase::Reset() {
    // GetFrameConvert reads this flag to switch from waiting for full frames to draining, so call
    // Reset after the last SendFrameConvert.
    m_filter->running = false;
    m_filter->linker->Run(false);
}
