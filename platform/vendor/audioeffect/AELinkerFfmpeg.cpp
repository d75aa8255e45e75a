/*
 * Runs decoded audio through a chain of format conversion, volume, tempo change, mixing with a
 * file and output conversion, then buffers it for frames of a chosen size. Effects and formats
 * must be set before Run(true), which reads them once and builds the chain. PushFrame turns each
 * frame into interleaved floats at the middle rate and channel count and hands them to Process,
 * whose last stage fills the FIFO that TakeFrame empties. Run(false) drains what the converters
 * and the tempo filter still hold. Time is kept by counting samples from the first frame's
 * timestamp, separately for the tempo, mixing and output stages.
 */
#include "AELinkerFfmpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "AEEffect.h"
#include "AEMixSource.h"

namespace QAE {

namespace {

// atempo takes factors from 0.5 to 100; others are reached by chaining.
constexpr double kTempoMin = 0.5;
constexpr double kTempoMax = 100.0;

bool ValidFormat(int format) {
    return format > AV_SAMPLE_FMT_NONE && format < AV_SAMPLE_FMT_NB &&
           av_get_bytes_per_sample(AVSampleFormat(format)) > 0;
}

AVChannelLayout DefaultLayout(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Folds or spreads interleaved channels: every source channel goes to channel (index % dst),
// and each destination channel averages what it received.
std::vector<float> Remap(const std::vector<float>& src, int srcChannels, int dstChannels) {
    if (srcChannels == dstChannels || srcChannels <= 0 || dstChannels <= 0) return src;
    const size_t frames = src.size() / size_t(srcChannels);
    std::vector<float> dst(frames * size_t(dstChannels), 0.0f);
    if (srcChannels < dstChannels) {
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < dstChannels; ++c)
                dst[f * dstChannels + c] = src[f * srcChannels + c % srcChannels];
        return dst;
    }
    // Folding three channels to two sends 0 and 2 to the first and 1 to the second, so the shares
    // are 2 and 1 and each sum is divided by its own share.
    std::vector<int> share(size_t(dstChannels), 0);
    for (int c = 0; c < srcChannels; ++c) ++share[size_t(c % dstChannels)];
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < srcChannels; ++c)
            dst[f * dstChannels + c % dstChannels] += src[f * srcChannels + c];
        for (int c = 0; c < dstChannels; ++c) dst[f * dstChannels + c] /= float(share[size_t(c)]);
    }
    return dst;
}

// Keeps a start time plus an "endless" length of INT64_MAX from overflowing; the sum stays at
// INT64_MAX, which Mix reads as no end.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

}  // namespace

AELinkerFfmpeg::AELinkerFfmpeg() = default;

AELinkerFfmpeg::~AELinkerFfmpeg() { Stop(); }

// Also runs on a half-built chain after a failed Start: the FFmpeg free functions accept null and
// clear the pointers. The source and sink belong to the graph, so they are only reset, not freed.
void AELinkerFfmpeg::Stop() {
    swr_free(&m_input);
    swr_free(&m_output);
    avfilter_graph_free(&m_tempoGraph);
    m_tempoSource = m_tempoSink = nullptr;
    if (m_fifo) av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    m_mixSource.reset();
    m_running = false;
}

int AELinkerFfmpeg::AddEffect(int, IAEEffect* effect) {
    // Ownership passes at once, so an effect refused because the chain is running is deleted here
    // and the caller must not use it after a -1.
    std::unique_ptr<IAEEffect> owned(effect);
    if (!owned || m_running) return -1;
    m_effects.push_back(std::move(owned));
    return 0;
}

int AELinkerFfmpeg::SetFormats(int, AESmplFmt inFormat, int inChannels, int inRate,
                               AESmplFmt outFormat, int outChannels, int outRate) {
    if (m_running) return -1;
    m_formats = {inFormat, inChannels, inRate, outFormat, outChannels, outRate};
    return 0;
}

int AELinkerFfmpeg::BufferedSamples() const { return m_fifo ? av_audio_fifo_size(m_fifo) : 0; }

int AELinkerFfmpeg::Run(bool start) {
    if (start) {
        if (m_running) return 0;
        const int ret = Start();
        if (ret != 0) Stop();
        return ret;
    }
    // Ending twice, or before a start, does nothing, because the tail may be flushed only once.
    if (!m_running || m_ended) return 0;
    std::vector<float> rest;
    if (m_input) {
        const int channels = m_inputKey[1];
        // With a rate change the resampler holds back some samples. This is an upper bound for
        // them; `got` below is the real number, and the vector is cut to it.
        const int room = swr_get_out_samples(m_input, 0);
        if (room > 0) {
            rest.resize(size_t(room) * channels);
            uint8_t* dst = reinterpret_cast<uint8_t*>(rest.data());
            const int got = swr_convert(m_input, &dst, room, nullptr, 0);
            rest.resize(size_t(std::max(got, 0)) * channels);
            rest = Remap(rest, channels, m_midChannels);
        }
    }
    // From here PushFrame refuses frames, but m_running stays set, so effects and formats remain
    // locked while TakeFrame empties the FIFO.
    m_ended = true;
    // Called even when `rest` is empty, since the tempo filter and the output converter have tails
    // of their own.
    return Process(rest, true);
}

void AELinkerFfmpeg::ReadEffects(int* channelsOut, int* rateOut, double* tempo, MixSettings* mix,
                                 const char** mixFile, bool* mixRepeat) {
    // The order of the effects does not set the order of the stages. Several tempo or volume
    // effects multiply, so ratios 1.5 and 2 give 3, while for format and mix settings a later
    // effect overrides an earlier one.
    for (const auto& effect : m_effects) {
        const IAEArg* arg = effect->Arg();
        switch (effect->Type()) {
        case AE_EFFECT_FORMAT: {
            int value = -1;
            if (arg->GetInt("chnl_out", &value) && value > 0) *channelsOut = value;
            if (arg->GetInt("smplr_out", &value) && value > 0) *rateOut = value;
            break;
        }
        case AE_EFFECT_TEMPO: {
            float ratio = 1.0f;
            if (arg->GetFloat("sox_ratio", &ratio) && ratio > 0.0f) *tempo *= ratio;
            break;
        }
        case AE_EFFECT_VOLUME: {
            float ratio = 1.0f;
            if (arg->GetFloat("volume_ratio", &ratio) && ratio >= 0.0f) m_volume *= ratio;
            break;
        }
        case AE_EFFECT_MIX: {
            mix->on = true;
            // The pointer refers to text inside the effect's bag; it holds through Start because
            // m_effects owns the effect.
            arg->GetString("mix_file_name", mixFile);
            arg->GetBool("mix_repeat", mixRepeat);
            // Absent entries keep these defaults: mixing from time zero without an end. A start of
            // 2000000 and a length of 3000000 microseconds give an end of 5000000.
            int64_t start = 0, length = INT64_MAX;
            arg->GetInt64("mix_start", &start);
            arg->GetInt64("mix_nmb", &length);
            mix->startUs = start;
            mix->endUs = SaturatingAdd(start, std::max<int64_t>(length, 0));
            int percent = 100;
            if (arg->GetInt("mix_volume_dst", &percent)) mix->fileGain = float(percent) / 100.0f;
            if (arg->GetInt("mix_volume_src", &percent)) mix->ownGain = float(percent) / 100.0f;
            break;
        }
        }
    }
}

int AELinkerFfmpeg::Start() {
    const Formats& f = m_formats;
    if (!ValidFormat(f.inFormat) || !ValidFormat(f.outFormat) || f.inChannels <= 0 ||
        f.inRate <= 0 || f.outChannels <= 0 || f.outRate <= 0)
        return -1;
    int channels = f.inChannels, rate = f.inRate;
    double tempo = 1.0;
    const char* mixFile = "";
    bool mixRepeat = false;
    // ReadEffects multiplies onto m_volume and fills m_mix, so both must be reset or a second
    // start would build on the first.
    m_volume = 1.0f;
    m_mix = MixSettings{};
    ReadEffects(&channels, &rate, &tempo, &m_mix, &mixFile, &mixRepeat);
    // The middle of the chain can narrow the channels but not widen them: six requested for stereo
    // input stays at two, and the output converter does any widening.
    m_midChannels = std::min(channels, f.inChannels);
    m_midRate = rate;
    m_tempo = tempo;
    // At a ratio of 1 no graph is built, and Stretch passes samples through. BuildTempo reads the
    // middle rate, channels and tempo, so they are set before it.
    if (std::fabs(m_tempo - 1.0) > 1e-9 && BuildTempo() < 0) return -1;
    if (m_mix.on) {
        m_mixSource = std::make_unique<AEMixSource>();
        if (m_mixSource->Open(mixFile, m_midChannels, m_midRate, mixRepeat) < 0) return -1;
    }
    AVChannelLayout in = DefaultLayout(m_midChannels);
    AVChannelLayout out = DefaultLayout(f.outChannels);
    int ret = swr_alloc_set_opts2(&m_output, &out, AVSampleFormat(f.outFormat), f.outRate, &in,
                                  AV_SAMPLE_FMT_FLT, m_midRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (ret < 0 || swr_init(m_output) < 0) return -1;
    // The 4096 samples are only a starting size; av_audio_fifo_write enlarges the FIFO when more
    // arrive.
    m_fifo = av_audio_fifo_alloc(AVSampleFormat(f.outFormat), f.outChannels, 4096);
    if (!m_fifo) return -1;
    m_running = true;
    m_ended = false;
    return 0;
}

int AELinkerFfmpeg::BuildTempo() {
    m_tempoGraph = avfilter_graph_alloc();
    if (!m_tempoGraph) return AVERROR(ENOMEM);
    AVChannelLayout layout = DefaultLayout(m_midChannels);
    char description[64] = {};
    av_channel_layout_describe(&layout, description, sizeof description);
    av_channel_layout_uninit(&layout);
    char args[256];
    // A time base of one sample lets Stretch use its running sample count as the timestamp.
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=flt:channel_layout=%s",
                  m_midRate, m_midRate, description);
    int ret = avfilter_graph_create_filter(&m_tempoSource, avfilter_get_by_name("abuffer"), "in",
                                           args, nullptr, m_tempoGraph);
    if (ret < 0) return ret;
    ret = avfilter_graph_create_filter(&m_tempoSink, avfilter_get_by_name("abuffersink"), "out",
                                       nullptr, nullptr, m_tempoGraph);
    if (ret < 0) return ret;
    AVFilterContext* last = m_tempoSource;
    double rest = m_tempo;
    // Splits the ratio into steps that atempo accepts. For 0.2 the steps are 0.5, 0.5 and 0.8,
    // with `rest` going 0.4, 0.8, 1; for 250 they are 100 and 2.5. The index gives each filter in
    // the graph its own name.
    for (int i = 0; ret >= 0; ++i) {
        double step = rest;
        if (rest < kTempoMin) step = kTempoMin;
        if (rest > kTempoMax) step = kTempoMax;
        rest /= step;
        char name[32], value[64];
        std::snprintf(name, sizeof name, "atempo%d", i);
        std::snprintf(value, sizeof value, "tempo=%.9f", step);
        AVFilterContext* node = nullptr;
        ret = avfilter_graph_create_filter(&node, avfilter_get_by_name("atempo"), name, value,
                                           nullptr, m_tempoGraph);
        if (ret >= 0) ret = avfilter_link(last, 0, node, 0);
        last = node;
        if (std::fabs(rest - 1.0) < 1e-9) break;
    }
    if (ret >= 0) ret = avfilter_link(last, 0, m_tempoSink, 0);
    if (ret >= 0) ret = avfilter_graph_config(m_tempoGraph, nullptr);
    return ret;
}

int AELinkerFfmpeg::BuildInput(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    const int key[3] = {frame->format, channels, frame->sample_rate};
    // The converter is kept while format, channels and rate stay the same, because it carries
    // resampling state from frame to frame; a change in any of them forces a new one.
    if (m_input && std::equal(key, key + 3, m_inputKey)) return 0;
    swr_free(&m_input);
    if (!ValidFormat(frame->format) || channels <= 0 || frame->sample_rate <= 0)
        return AVERROR(EINVAL);
    // The input converter changes format and rate only; channels keep their places.
    AVChannelLayout layout = DefaultLayout(channels);
    int ret = swr_alloc_set_opts2(&m_input, &layout, AV_SAMPLE_FMT_FLT, m_midRate, &layout,
                                  AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (ret >= 0) ret = swr_init(m_input);
    if (ret < 0) {
        // Without this a converter that failed to start would be left in m_input, where the test
        // above or the drain in Run could take it for a working one.
        swr_free(&m_input);
        return ret;
    }
    // Stored only after success. PushFrame and Run read the channel count of the current converter
    // from here.
    std::copy(key, key + 3, m_inputKey);
    return 0;
}

// The frame's data is consumed on success and failure alike, while the AVFrame itself stays with
// the caller.
int AELinkerFfmpeg::PushFrame(int, AVFrame* frame) {
    if (!frame) return AVERROR(EINVAL);
    if (!m_running || m_ended) {
        av_frame_unref(frame);
        return AVERROR_EOF;
    }
    // INT64_MIN marks that no frame has come yet; later timestamps are not read. A first pts of
    // 48000 at 48000 Hz, with 44100 Hz output and tempo 2, is rescaled to 44100 and then halved to
    // 22050.
    if (m_firstPts == INT64_MIN) {
        // Late-starting audio keeps its offset, on the stretched time line.
        m_firstPts = frame->pts == AV_NOPTS_VALUE || frame->sample_rate <= 0
                         ? 0
                         : std::llround(double(av_rescale(frame->pts, m_formats.outRate,
                                                          frame->sample_rate)) / m_tempo);
    }
    int ret = BuildInput(frame);
    if (ret < 0) {
        av_frame_unref(frame);
        return ret;
    }
    const int channels = m_inputKey[1];
    // Counts samples held from earlier frames as well as the new ones, so the result can be larger
    // than this frame alone would give.
    const int room = swr_get_out_samples(m_input, frame->nb_samples);
    std::vector<float> samples(size_t(std::max(room, 0)) * channels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(samples.data());
    const int got = swr_convert(m_input, &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    av_frame_unref(frame);
    if (got < 0) return got;
    samples.resize(size_t(got) * channels);
    samples = Remap(samples, channels, m_midChannels);
    return Process(samples, false);
}

// Volume and tempo come before mixing, so they affect only the pushed audio and not the mixed-in
// file. `samples` is rewritten in place and may change length on the way.
int AELinkerFfmpeg::Process(std::vector<float>& samples, bool flush) {
    if (m_volume != 1.0f) {
        for (float& s : samples) s *= m_volume;
    }
    const int ret = Stretch(samples, flush);
    if (ret < 0) return ret;
    Mix(samples);
    return Emit(samples, flush);
}

int AELinkerFfmpeg::Stretch(std::vector<float>& samples, bool flush) {
    if (!m_tempoGraph) return 0;
    const int count = int(samples.size() / size_t(m_midChannels));
    int ret = 0;
    if (count > 0) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) return AVERROR(ENOMEM);
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = m_midRate;
        frame->nb_samples = count;
        // Counted in samples before stretching, so the filter sees a time line without gaps.
        frame->pts = m_stretched;
        m_stretched += count;
        av_channel_layout_default(&frame->ch_layout, m_midChannels);
        ret = av_frame_get_buffer(frame, 0);
        if (ret >= 0) {
            std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(frame->data[0]));
            ret = av_buffersrc_add_frame_flags(m_tempoSource, frame, 0);
        }
        av_frame_free(&frame);
        if (ret < 0) return ret;
    }
    if (flush) {
        // A null frame marks the end of the stream and makes atempo give out what it still holds.
        ret = av_buffersrc_add_frame_flags(m_tempoSource, nullptr, 0);
        if (ret < 0) return ret;
    }
    // The input has been copied into the graph, so the vector now takes the stretched output. That
    // may be empty, as atempo gathers input before it delivers.
    samples.clear();
    AVFrame* out = av_frame_alloc();
    if (!out) return AVERROR(ENOMEM);
    while ((ret = av_buffersink_get_frame(m_tempoSink, out)) >= 0) {
        const float* data = reinterpret_cast<const float*>(out->data[0]);
        samples.insert(samples.end(), data, data + size_t(out->nb_samples) * m_midChannels);
        av_frame_unref(out);
    }
    av_frame_free(&out);
    // Wanting more input and having reached the end are the normal ways out of the loop; anything
    // else is a real error.
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

void AELinkerFfmpeg::Mix(std::vector<float>& samples) {
    const int64_t count = int64_t(samples.size() / size_t(m_midChannels));
    if (!m_mixSource || count == 0) {
        // The count must advance even when nothing is mixed, or later blocks would be placed too
        // early.
        m_mixed += count;
        return;
    }
    // Output time of chain sample i: first time + (m_mixed + i) / rate.
    const double firstUs = double(m_firstPts == INT64_MIN ? 0 : m_firstPts) * 1e6 / m_formats.outRate;
    // Turns a time into an index within this block, clamped to its ends. At 48000 Hz with a first
    // time of 0 and 47000 samples already passed, 1000000 microseconds gives 48000 - 47000 = 1000,
    // so in a block of 1024 only the last 24 samples are mixed.
    const auto indexAt = [&](int64_t us) {
        const double index = std::ceil((double(us) - firstUs) * m_midRate / 1e6) - double(m_mixed);
        return int64_t(std::clamp(index, 0.0, double(count)));
    };
    const int64_t lo = indexAt(m_mix.startUs);
    const int64_t hi = m_mix.endUs == INT64_MAX ? count : indexAt(m_mix.endUs);
    if (hi > lo) {
        // Only the overlapping part is read, so the file's first sample falls on the start time
        // and reading goes on from block to block. Outside the window the pushed audio keeps its
        // level, without ownGain.
        std::vector<float> file(size_t(hi - lo) * m_midChannels);
        m_mixSource->Read(file.data(), int(hi - lo));
        float* own = samples.data() + size_t(lo) * m_midChannels;
        for (size_t i = 0; i < file.size(); ++i) own[i] = own[i] * m_mix.ownGain + file[i] * m_mix.fileGain;
    }
    m_mixed += count;
}

int AELinkerFfmpeg::Emit(const std::vector<float>& samples, bool flush) {
    const int count = int(samples.size() / size_t(m_midChannels));
    const auto convert = [&](const uint8_t* in, int inCount) {
        const int room = swr_get_out_samples(m_output, inCount);
        if (room <= 0) return 0;
        uint8_t** data = nullptr;
        int ret = av_samples_alloc_array_and_samples(&data, nullptr, m_formats.outChannels, room,
                                                     AVSampleFormat(m_formats.outFormat), 0);
        if (ret < 0) return ret;
        const uint8_t* inputs[1] = {in};
        // A null input drains the samples the resampler has held back, which is how the flush call
        // below uses this lambda.
        ret = swr_convert(m_output, data, room, in ? inputs : nullptr, inCount);
        if (ret > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(data), ret) < ret)
            ret = AVERROR(ENOMEM);
        // The first pointer owns the sample block and `data` owns the array of plane pointers, so
        // both are freed, in this order.
        av_freep(&data[0]);
        av_freep(&data);
        return ret < 0 ? ret : 0;
    };
    int ret = 0;
    if (count > 0) ret = convert(reinterpret_cast<const uint8_t*>(samples.data()), count);
    if (ret >= 0 && flush) ret = convert(nullptr, 0);
    return ret;
}

AVFrame* AELinkerFfmpeg::TakeFrame(int samples, bool partial) {
    const int buffered = BufferedSamples();
    // With 700 samples buffered and 1024 wanted the answer is null, unless `partial` is set; then
    // a frame with the 700 comes back.
    if (samples <= 0 || buffered <= 0 || (buffered < samples && !partial)) return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = m_formats.outFormat;
    frame->sample_rate = m_formats.outRate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, m_formats.outChannels);
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // The whole buffer is silence first, so a caller that counts it full reads no garbage.
    av_samples_set_silence(frame->extended_data, 0, samples, m_formats.outChannels,
                           AVSampleFormat(m_formats.outFormat));
    const int read = av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->extended_data),
                                        std::min(samples, buffered));
    if (read <= 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // Reports the samples really read, though the buffer keeps its full size with silence behind
    // them.
    frame->nb_samples = read;
    // Timestamps count output samples: with a first time of 22050, the frame after 1024 taken
    // samples gets 23074.
    frame->pts = (m_firstPts == INT64_MIN ? 0 : m_firstPts) + m_taken;
    m_taken += read;
    return frame;
}

IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return new AELinkerFfmpeg(); }

void __releaseLinker(IAELinkerFfmpeg** linker) {
    if (linker == nullptr) return;
    delete *linker;
    *linker = nullptr;
}

// The caller owns the result until AddEffect takes it; an unknown type gives null, which AddEffect
// refuses.
IAEEffect* __gnrEffect(AEEffectType type) {
    switch (type) {
    case AE_EFFECT_FORMAT:
    case AE_EFFECT_MIX:
    case AE_EFFECT_TEMPO:
    case AE_EFFECT_VOLUME:
        return new AEEffect(type);
    }
    return nullptr;
}

// The numbers are the same on both sides, which is why ValidFormat can test a format against
// FFmpeg's own range.
AESmplFmt __FffmtToAefmt(int ffmpegFormat) { return ffmpegFormat; }

}  // namespace QAE
