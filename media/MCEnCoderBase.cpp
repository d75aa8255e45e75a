/*
 * InitEnCoder builds a fresh FFmpeg context from codec parameters, lets ConfigureCodecContext bend
 * it to what the encoder accepts, snapshots the options and opens it; KeepOpenedContext then
 * stores or frees the result. Afterwards the caller alternates SendFrame with EnCodeFrame until
 * the latter returns AVERROR(EAGAIN). Audio and video pass straight through FFmpeg's send and
 * receive calls, while a subtitle is parked in m_heldSubtitle and encoded only when EnCodeFrame
 * asks, once per pass. m_lastTime links successive SendFrame calls by turning away times that do
 * not advance. The free functions at the top and the rate, channel and key-frame helpers hold the
 * per-codec choices.
 */
#include "MCEnCoderBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kSubtitleBufferSize = 0x100000;
// Milliseconds, the unit of AVSubtitle's display times; EncodeSubtitlePass puts it in place of an
// end time of 0xFFFFFFFF.
constexpr int kOpenEndDisplayTime = 500;
constexpr AVRational kMicroseconds = {1, 1000000};
constexpr AVRational kMilliseconds = {1, 1000};

bool HasName(const AVCodec* encoder, std::string_view name)
{
    return encoder && encoder->name && name == encoder->name;
}

// Reads the encoder without a null check, so callers must rule out null first, as both do. The
// range test relies on the PCM ids being consecutive in AVCodecID.
bool IsPcmOrFlac(const AVCodec* encoder)
{
    const AVCodecID id = encoder->id;
    return (id >= AV_CODEC_ID_PCM_S16LE && id <= AV_CODEC_ID_PCM_F24LE) || id == AV_CODEC_ID_FLAC;
}

std::vector<int> Sorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// The first value at least `wanted`, else the largest; `values` is ascending and not empty.
int FirstAtLeast(const std::vector<int>& values, int wanted)
{
    // With 32000, 44100 and 48000, a wanted 40000 gives 44100 and a wanted 96000 gives 48000. An
    // empty list would make back() undefined, so callers test for that.
    const auto it = std::find_if(values.begin(), values.end(), [&](int v) { return v >= wanted; });
    return it != values.end() ? *it : values.back();
}

// The old channel fields win over ch_layout at open when they disagree: clear them whenever the
// layout changes so the layout chosen here is the one used.
void SetChannelLayout(AVCodecContext* context, const AVChannelLayout& layout)
{
    av_channel_layout_uninit(&context->ch_layout);
    av_channel_layout_copy(&context->ch_layout, &layout);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->channels = 0;
    context->channel_layout = 0;
#pragma GCC diagnostic pop
}

// Setting a key to a null value is how av_dict_set deletes it. The entry and its strings are
// freed, so nothing read from it may be used afterwards.
void RemoveOption(AVDictionary** options, const char* key)
{
    if (options)
        av_dict_set(options, key, nullptr, 0);
}

// Older codecs take only frame rates up to 65535/65535 and at least 24 per second.
void ApplyMpegTimeBaseRule(AVCodecContext* context)
{
    int num = 0;
    int den = 0;
    av_reduce(&num, &den, context->time_base.num, context->time_base.den, 65535);
    context->time_base = AVRational{num, den};
    // The num test comes first because it also guards the division. The division is an integer
    // one: 1001/30000 gives 29 and is kept, while 1001/24000 gives 23 and becomes 1/24.
    if (num <= 0 || den / num < 24)
        context->time_base = AVRational{1, 24};
    context->framerate = av_inv_q(context->time_base);
}

void ConfigureVideo(AVCodecContext* context, AVDictionary** options)
{
    context->gop_size = KeyFrameIntervalFor(context->pix_fmt, context->width, context->height);
    // Only the time base counts here; whatever frame rate the context carried is replaced by its
    // inverse. Later steps that change one of the two must update the other as well.
    context->framerate = av_inv_q(context->time_base);
    // Twelve bits per pixel, not per second of a given frame rate: 1280x720 gives 11,059,200.
    if (context->bit_rate == 0)
        context->bit_rate = context->width * context->height * 12;

    const AVDictionaryEntry* crfEntry = options ? av_dict_get(*options, "crf", nullptr, 0) : nullptr;
    const bool hasCrf = crfEntry != nullptr;
    const int crf = hasCrf ? std::atoi(crfEntry->value) : 0;
    // Set only where the crf is translated into quantizer or quality fields, which decides at the
    // end whether the option is taken out of the dictionary.
    bool crfUsed = false;

    switch (context->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
        ApplyMpegTimeBaseRule(context);
        context->rc_min_rate = 0;
        // The target rate is also the ceiling, and the rate-control buffer holds one second of
        // data at that rate.
        context->rc_max_rate = context->bit_rate;
        context->rc_buffer_size = static_cast<int>(context->bit_rate);
        context->has_b_frames = 0;
        context->max_b_frames = 0;
        context->mb_decision = 2;
        context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // Belongs with the closed-GOP flag: FFmpeg's MPEG encoder rejects that flag while
        // scene-change detection is active, and this threshold turns the detection off.
        // InitEnCoder always supplies a dictionary, so the option is set on that path.
        if (options)
            av_dict_set(options, "sc_threshold", "1000000000", 0);
        // MPEG-1 and MPEG-2 go on to share the quantizer range below.
        [[fallthrough]];
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_FLV1:
        // These encoders get a quantizer range in place of a crf: 23 gives qmin 8 and qmax 21.
        if (hasCrf) {
            context->qmin = crf - 15;
            context->qmax = crf - 2;
            crfUsed = true;
        }
        break;
    case AV_CODEC_ID_MPEG4:
        // A narrower range than the one above: crf 23 gives qmin 11 and qmax 21.
        if (hasCrf) {
            context->qmin = crf - 12;
            context->qmax = crf - 2;
            crfUsed = true;
        }
        ApplyMpegTimeBaseRule(context);
        break;
    case AV_CODEC_ID_H264:
        context->max_b_frames = 2;
        context->has_b_frames = 1;
        context->qcompress = 0.5f;
        break;
    case AV_CODEC_ID_THEORA:
        if (hasCrf) {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            // The scale is inverted, since a lower crf means better quality while a higher value
            // here does: crf 51 gives 0 and crf 23 gives 647.
            context->global_quality = static_cast<int>(((51 - crf) * 118) / 5.1);
            crfUsed = true;
        }
        break;
    case AV_CODEC_ID_GIF:
        if (const AVDictionaryEntry* e = options ? av_dict_get(*options, "pal8select", nullptr, 0) : nullptr) {
            // The value is read before RemoveOption, which frees the entry `e` points to. The
            // format must also be set before the pixel-format check below, which then sees the
            // palette format as the wanted one.
            const bool select = e->value[0] == '1';
            RemoveOption(options, "pal8select");
            if (select)
                context->pix_fmt = AV_PIX_FMT_PAL8;
        }
        break;
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
        RemoveOption(options, "tune");
        break;
    default:
        break;
    }

    const AVCodec* encoder = context->codec;
    // For FFmpeg's own MJPEG encoder this list of full-range formats replaces the encoder's. A
    // yuv420p or yuv444p source matches none of them and so gets the first, yuvj420p.
    static const AVPixelFormat kMjpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                                  AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
    const AVPixelFormat* formats = HasName(encoder, "mjpeg") ? kMjpegFormats
                                   : encoder                 ? encoder->pix_fmts
                                                             : nullptr;
    // A format on the list is kept, any other is replaced by the list's first entry, and an empty
    // list leaves no format at all. Without a list the format stays as it came.
    if (formats) {
        const AVPixelFormat* f = formats;
        while (*f != AV_PIX_FMT_NONE && *f != context->pix_fmt)
            ++f;
        if (formats[0] == AV_PIX_FMT_NONE)
            context->pix_fmt = AV_PIX_FMT_NONE;
        else if (*f == AV_PIX_FMT_NONE)
            context->pix_fmt = formats[0];
    }

    // Runs after the switch, so the rate being matched is the one ApplyMpegTimeBaseRule left: a 15
    // fps MPEG-2 source arrives here as 24. The time base is inverted again to stay in step with
    // the chosen rate.
    if (encoder && encoder->supported_framerates) {
        context->framerate = PickNearestFrameRate(context->framerate, encoder->supported_framerates);
        context->time_base = av_inv_q(context->framerate);
    }

    // Codecs that did not translate the crf, such as H.264, VP8 and VP9, keep it in the
    // dictionary, where avcodec_open2 can hand it to the encoder.
    if (crfUsed)
        RemoveOption(options, "crf");
}

// Works in two rounds. First the layout, sample format and rate are checked against the lists
// FFmpeg publishes for the encoder; then the engine's own rate and channel tables have the last
// word. The bit-rate cap and the time base depend on the outcome, so they come last.
void ConfigureAudio(AVCodecContext* context)
{
    const AVCodec* encoder = context->codec;
    if (context->sample_rate <= 0)
        context->sample_rate = 44100;

    // The list ends with an entry of zero channels. A listed layout is kept, an unlisted one
    // becomes the first entry, and an empty list clears the layout.
    if (encoder && encoder->ch_layouts) {
        const AVChannelLayout* l = encoder->ch_layouts;
        while (l->nb_channels != 0 && av_channel_layout_compare(l, &context->ch_layout) != 0)
            ++l;
        if (encoder->ch_layouts[0].nb_channels == 0)
            SetChannelLayout(context, AVChannelLayout{});
        else if (l->nb_channels == 0)
            SetChannelLayout(context, encoder->ch_layouts[0]);
    }

    if (encoder && encoder->sample_fmts) {
        const AVSampleFormat* f = encoder->sample_fmts;
        while (*f != AV_SAMPLE_FMT_NONE && *f != context->sample_fmt)
            ++f;
        if (encoder->sample_fmts[0] == AV_SAMPLE_FMT_NONE)
            context->sample_fmt = AV_SAMPLE_FMT_NONE;
        else if (*f == AV_SAMPLE_FMT_NONE)
            context->sample_fmt = encoder->sample_fmts[0];
    }

    if (encoder && encoder->supported_samplerates) {
        const int* r = encoder->supported_samplerates;
        while (*r != 0 && *r != context->sample_rate)
            ++r;
        if (encoder->supported_samplerates[0] == 0)
            context->sample_rate = 0;
        else if (*r == 0)
            context->sample_rate = encoder->supported_samplerates[0];
    }

    // A rate missing from FFmpeg's list has already become that list's first entry, so rounding up
    // mostly matters for encoders without a list: 12000 Hz PCM becomes 16000.
    const std::vector<int> rates = GetEncoderSampleRates(encoder);
    if (!rates.empty())
        context->sample_rate = FirstAtLeast(rates, context->sample_rate);

    const std::vector<int> counts = GetEncoderChannelCounts(encoder);
    if (!counts.empty()) {
        AVChannelLayout layout = {};
        // The layout becomes FFmpeg's default for the chosen count even when the count itself does
        // not change, so a less usual arrangement of the same number of channels is not kept. A
        // 7-channel source for AAC gets 8.
        av_channel_layout_default(&layout, FirstAtLeast(counts, context->ch_layout.nb_channels));
        SetChannelLayout(context, layout);
    }

    // Tested by codec id rather than encoder name, so it holds for whichever AMR-NB encoder was
    // found.
    if (context->codec_id == AV_CODEC_ID_AMR_NB) {
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        context->sample_rate = 8000;
    }

    // A bit rate above the raw PCM rate buys nothing. An unknown format gives no cap.
    const int rawBytes = av_samples_get_buffer_size(nullptr, context->ch_layout.nb_channels,
                                                    context->sample_rate, context->sample_fmt, 1);
    // One second of samples was measured, so rawBytes is bytes per second: 48000 Hz stereo in 16
    // bits is 192000, which caps the bit rate at 1,536,000.
    if (rawBytes > 0 && context->bit_rate / 8 > rawBytes)
        context->bit_rate = rawBytes * 8;

    // Replaces the time base ApplyTiming set. It has to follow every change of the sample rate, so
    // that one tick is one sample at the final rate.
    context->time_base = AVRational{1, context->sample_rate};
}

// Clamps float samples into [-1, 1]; NaN and infinities become silence.
void CleanFloatSamples(float* samples, int count)
{
    for (int i = 0; i < count; ++i) {
        const float v = samples[i];
        // Tested first: NaN fails both comparisons below and would pass through, and an infinity
        // would be clamped to full scale instead of silenced.
        if (!std::isfinite(v))
            samples[i] = 0.0f;
        else if (v < -1.0f)
            samples[i] = -1.0f;
        else if (v > 1.0f)
            samples[i] = 1.0f;
    }
}

// Interleaved audio has all channels in data[0], so the count is samples times channels; planar
// audio has one buffer per channel. extended_data is used for the latter because data has room for
// only eight pointers. If no writable copy can be made, the samples stay as they are.
void CleanFloatFrame(const AVCodecContext* context, AVFrame* frame)
{
    if (context->sample_fmt != AV_SAMPLE_FMT_FLT && context->sample_fmt != AV_SAMPLE_FMT_FLTP)
        return;
    // The buffers may be shared with the decoder or a filter: clean a private copy.
    if (av_frame_make_writable(frame) < 0)
        return;
    const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                          : context->ch_layout.nb_channels;
    if (context->sample_fmt == AV_SAMPLE_FMT_FLT) {
        if (frame->data[0])
            CleanFloatSamples(reinterpret_cast<float*>(frame->data[0]), frame->nb_samples * channels);
        return;
    }
    for (int c = 0; c < channels; ++c) {
        if (frame->extended_data && frame->extended_data[c])
            CleanFloatSamples(reinterpret_cast<float*>(frame->extended_data[c]), frame->nb_samples);
    }
}

} // namespace

// Spaces key frames so that about 1 GiB of raw pictures lies between them, at most 250. In
// yuv420p, 3840x2160 takes 12,441,600 bytes and gives 86, while 1920x1080 would give 345 and is
// held to 250.
int KeyFrameIntervalFor(AVPixelFormat format, int width, int height)
{
    int size = av_image_get_buffer_size(format, width, height, 32);
    if (size == 0)
        size = 1;
    // A negative size, FFmpeg's error for a bad format or dimensions, and a picture above 1 GiB
    // both end at zero or below here and take the fixed 60.
    const int interval = 0x40000000 / size;
    if (interval <= 0)
        return 60;
    return std::min(interval, 250);
}

AVRational PickNearestFrameRate(AVRational rate, const AVRational* rates)
{
    const double wanted = av_q2d(rate);
    const AVRational* lower = nullptr;
    const AVRational* upper = nullptr;
    for (const AVRational* r = rates; r->num != 0 || r->den != 0; ++r) {
        // Compares the fractions, not their values: 50/2 does not equal 25/1 here, but it then
        // lands in `upper` at distance zero and 25/1 still wins.
        if (r->num == rate.num && r->den == rate.den)
            return rate;
        const double value = av_q2d(*r);
        if (value < wanted) {
            if (!lower || value > av_q2d(*lower))
                lower = r;
        } else if (!upper || value < av_q2d(*upper)) {
            upper = r;
        }
    }
    // For 28 between 25 and 30000/1001 the distances are 3 and about 1.97, so 30000/1001 is taken.
    if (lower && upper)
        return wanted - av_q2d(*lower) < av_q2d(*upper) - wanted ? *lower : *upper;
    if (lower)
        return *lower;
    if (upper)
        return *upper;
    return AVRational{0, 1};
}

// The named rows come before FFmpeg's own list, so the engine's choice wins where both exist. Each
// row must stay ascending, because FirstAtLeast takes the first match and uses the last entry as
// the maximum.
std::vector<int> GetEncoderSampleRates(const AVCodec* encoder)
{
    if (!encoder)
        return {};
    if (HasName(encoder, "libopencore_amrnb"))
        return {8000};
    if (HasName(encoder, "ac3"))
        return {32000, 44100, 48000};
    if (HasName(encoder, "wmav2"))
        return {8000, 11025, 16000, 22050, 44100, 48000};
    if (HasName(encoder, "mp2"))
        return {16000, 22050, 24000, 32000, 44100, 48000};
    if (HasName(encoder, "aac"))
        return {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    if (HasName(encoder, "libvorbis"))
        return {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000};
    if (IsPcmOrFlac(encoder))
        return {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    // FFmpeg ends this list with 0 and does not promise an order, hence the sort.
    if (encoder->supported_samplerates) {
        std::vector<int> rates;
        for (const int* r = encoder->supported_samplerates; *r != 0; ++r)
            rates.push_back(*r);
        return Sorted(std::move(rates));
    }
    return {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};
}

std::vector<int> GetEncoderChannelCounts(const AVCodec* encoder)
{
    if (!encoder)
        return {};
    if (HasName(encoder, "libopencore_amrnb"))
        return {1};
    // Counts left out are rounded up by FirstAtLeast: a 3-channel source gets 5.
    if (HasName(encoder, "libopus"))
        return {1, 2, 5, 6, 7, 8};
    // These two list no layouts yet take surround sound: without their own rows a 5.1 source
    // would be folded to stereo. AAC has no plain 7-channel configuration.
    if (HasName(encoder, "aac"))
        return {1, 2, 3, 4, 5, 6, 8};
    if (HasName(encoder, "libvorbis"))
        return {1, 2, 3, 4, 5, 6, 7, 8};
    if (IsPcmOrFlac(encoder))
        return {1, 2, 3, 4, 5, 6, 7, 8};
    if (encoder->ch_layouts) {
        // Several layouts can share a count, such as 5.1 and 5.1(side); the set drops the repeats
        // and yields them ascending. If every layout has more than 8 channels the result is empty,
        // and ConfigureAudio leaves the layout alone.
        std::set<int> counts;
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels != 0; ++l) {
            if (l->nb_channels <= 8)
                counts.insert(l->nb_channels);
        }
        return {counts.begin(), counts.end()};
    }
    return {1, 2};
}

MCEnCoderBase::MCEnCoderBase() = default;

MCEnCoderBase::~MCEnCoderBase()
{
    avcodec_free_context(&m_codecContext);
    avsubtitle_free(&m_heldSubtitle);
    av_freep(&m_subtitleBuffer);
    av_dict_free(&m_optionsCopy);
}

// These are starting values: ConfigureVideo may adjust both for the codec, and ConfigureAudio
// replaces the time base with one tick per sample.
void MCEnCoderBase::ApplyTiming(AVCodecContext* context, AVRational timeBase,
                                const AVCodecContext* decoderContext)
{
    context->framerate = av_inv_q(timeBase);
    context->time_base = timeBase;
    if (decoderContext)
        context->chroma_sample_location = decoderContext->chroma_sample_location;
}

void MCEnCoderBase::ReplaceOptionsCopy(AVDictionary* const* options)
{
    // av_dict_copy adds to what the target already holds, so the old entries must go first. With
    // null options the copy ends up empty.
    av_dict_free(&m_optionsCopy);
    if (options)
        av_dict_copy(&m_optionsCopy, *options, 0);
}

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                               AVDictionary** options, const AVCodecContext* decoderContext)
{
    AVDictionary* ownOptions = nullptr;
    AVDictionary** opts = options ? options : &ownOptions;
    // The previous context goes before anything can fail. After a failed call there is none, so
    // SendFrame reports AVERROR(EINVAL) and EnCodeFrame AVERROR(EAGAIN).
    avcodec_free_context(&m_codecContext);

    // FFmpeg's own MPEG-4 Part 2 encoder is never used.
    const AVCodec* encoder = parameters->codec_id == AV_CODEC_ID_MPEG4
                                 ? avcodec_find_encoder_by_name("libxvid")
                                 : avcodec_find_encoder(parameters->codec_id);
    int result = 0;
    AVCodecContext* context = nullptr;
    do {
        // Allocated on the first subtitle open and kept for later ones; the destructor frees it.
        if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE && !m_subtitleBuffer) {
            m_subtitleBufferSize = kSubtitleBufferSize;
            m_subtitleBuffer = static_cast<uint8_t*>(av_malloc(kSubtitleBufferSize));
            if (!m_subtitleBuffer) {
                result = AVERROR(ENOMEM);
                break;
            }
        }
        if (!encoder) {
            result = AVERROR_ENCODER_NOT_FOUND;
            break;
        }
        context = avcodec_alloc_context3(encoder);
        if (!context) {
            result = AVERROR(ENOMEM);
            break;
        }
        avcodec_parameters_to_context(context, parameters);
        ApplyTiming(context, timeBase, decoderContext);
        if (context->codec_type == AVMEDIA_TYPE_SUBTITLE && decoderContext &&
            decoderContext->subtitle_header && decoderContext->subtitle_header_size > 0) {
            const int size = decoderContext->subtitle_header_size;
            // The extra zeroed byte ends the header text with a null. The context owns this
            // memory, and avcodec_free_context releases it.
            context->subtitle_header = static_cast<uint8_t*>(av_mallocz(size + 1));
            if (!context->subtitle_header) {
                result = AVERROR(ENOMEM);
                break;
            }
            std::memcpy(context->subtitle_header, decoderContext->subtitle_header, size);
            context->subtitle_header_size = size;
        }
        ConfigureCodecContext(context, opts);
        // Must sit between the two calls around it: the rules above have made their edits by now,
        // and avcodec_open2 replaces the dictionary with only the entries it did not use.
        ReplaceOptionsCopy(opts);
        result = avcodec_open2(context, encoder, opts);
    } while (false);

    av_dict_free(&ownOptions);
    return KeepOpenedContext(context, result, "MCEnCoderBase::InitEnCoder");
}

int MCEnCoderBase::KeepOpenedContext(AVCodecContext* context, int result, const char* function)
{
    if (result == 0) {
        m_codecContext = context;
        return 0;
    }
    SetEngineError(m_error, result, function);
    // The context may still be null here, when no encoder was found or an allocation failed;
    // avcodec_free_context accepts that.
    avcodec_free_context(&context);
    return result;
}

void MCEnCoderBase::ConfigureCodecContext(AVCodecContext* context, AVDictionary** options)
{
    switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        ConfigureVideo(context, options);
        break;
    case AVMEDIA_TYPE_AUDIO:
        ConfigureAudio(context);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        // DVB needs a second packet that takes the picture off the screen. EncodeSubtitlePass
        // counts up to this number.
        m_subtitlePasses = context->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
        break;
    default:
        break;
    }
}

int MCEnCoderBase::SendFrame(AVFrame* frame, AVSubtitle* subtitle)
{
    // Drops the previous subtitle whether or not all its passes were fetched, so EnCodeFrame has
    // to be called until AVERROR(EAGAIN) before the next send.
    avsubtitle_free(&m_heldSubtitle);
    if (!m_codecContext) {
        if (frame)
            av_frame_unref(frame);
        if (subtitle)
            avsubtitle_free(subtitle);
        SetEngineError(m_error, AVERROR(EINVAL), "MCEnCoderBase::SendFrame");
        return AVERROR(EINVAL);
    }

    // Times must advance: a repeated or older time would make the muxer fail.
    const bool staleFrame = frame && frame->data[0] && frame->pts <= m_lastTime;
    // m_lastTime starts as AV_NOPTS_VALUE, the lowest 64-bit value, so the first real time passes
    // and an item without a time never does. After 40, both 39 and 40 are dropped and 41 is
    // accepted. A subtitle without rectangles skips the test.
    const bool staleSubtitle = subtitle && subtitle->num_rects > 0 && subtitle->pts <= m_lastTime;
    if (staleFrame || staleSubtitle) {
        if (frame)
            av_frame_unref(frame);
        if (subtitle)
            avsubtitle_free(subtitle);
        // The item is dropped without recording an error; the caller sees the same code as when
        // the encoder wants its packets fetched first.
        return AVERROR(EAGAIN);
    }

    m_subtitlePass = 0;
    const AVMediaType type = m_codecContext->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        if (!subtitle) {
            // Draining: nothing is held, so no packet is made.
            m_subtitlePass = m_subtitlePasses;
            return 0;
        }
        m_heldSubtitle = *subtitle;
        m_lastTime = subtitle->pts;
        // The struct copy above took over the rectangle pointers. Clearing the caller's record
        // keeps a later avsubtitle_free there from freeing them a second time.
        std::memset(subtitle, 0, sizeof(*subtitle));
        return 0;
    }

    if (frame) {
        // Clears the type the decoder left on the picture; otherwise the encoder would take it as
        // a request to code the frame that way.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        m_lastTime = frame->pts;
        if (type == AVMEDIA_TYPE_AUDIO && frame->data[0])
            CleanFloatFrame(m_codecContext, frame);
    }
    // The frame is released below even if the encoder answers AVERROR(EAGAIN), so waiting packets
    // must be fetched before sending or that frame is lost.
    const int result = avcodec_send_frame(m_codecContext, frame);
    if (frame)
        av_frame_unref(frame);
    if (result != 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        SetEngineError(m_error, result, "MCEnCoderBase::SendFrame");
    return result;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet)
{
    av_packet_unref(packet);
    if (!m_codecContext)
        return AVERROR(EAGAIN);
    const AVMediaType type = m_codecContext->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        const int result = avcodec_receive_packet(m_codecContext, packet);
        if (result != 0 && result != AVERROR_EOF && result != AVERROR(EAGAIN))
            SetEngineError(m_error, result, "MCEnCoderBase::EnCodeFrame");
        return result;
    }
    if (type == AVMEDIA_TYPE_SUBTITLE)
        return EncodeSubtitlePass(packet);
    return AVERROR(EAGAIN);
}

int MCEnCoderBase::EncodeSubtitlePass(AVPacket* packet)
{
    if (m_subtitlePass >= m_subtitlePasses || !m_subtitleBuffer)
        return AVERROR(EAGAIN);
    AVSubtitle& s = m_heldSubtitle;
    // Folds the display start into pts, leaving times relative to it: pts 10,000,000 µs with
    // display 200 to 2200 ms becomes 10,200,000 with 0 to 2000. On the second pass the start is
    // already 0, so nothing shifts again.
    s.pts += av_rescale_q(s.start_display_time, kMilliseconds, kMicroseconds);
    s.end_display_time -= s.start_display_time;
    s.start_display_time = 0;

    const unsigned rects = s.num_rects;
    // The second DVB packet has no rectangles: it clears the picture.
    if (m_subtitlePass == 1)
        s.num_rects = 0;
    if (s.end_display_time == 0xFFFFFFFFu)
        s.end_display_time = kOpenEndDisplayTime;

    const int size = avcodec_encode_subtitle(m_codecContext, m_subtitleBuffer, m_subtitleBufferSize, &s);
    // The real count is put back because avsubtitle_free walks it; left at 0, the rectangles would
    // leak.
    s.num_rects = rects;
    if (size < 0)
        return AVERROR(EAGAIN);

    const AVRational tb = m_codecContext->time_base;
    // The packet only borrows this buffer and has no reference of its own, so unreferencing it
    // frees nothing. The next pass overwrites the bytes, so they must be used or copied before
    // then.
    packet->data = m_subtitleBuffer;
    packet->size = size;
    packet->pts = av_rescale_q(s.pts, kMicroseconds, tb);
    packet->duration = av_rescale_q(s.end_display_time, kMilliseconds, tb);
    if (m_codecContext->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
        // The first packet stays at the display start, which is 0 by now, and the clearing one
        // moves to the end. In the example above with a 1/1000 time base they get 10200 and 12200.
        const uint32_t shift = m_subtitlePass == 0 ? s.start_display_time : s.end_display_time;
        packet->pts += av_rescale_q(shift, kMilliseconds, tb);
    }
    packet->dts = packet->pts;
    ++m_subtitlePass;
    return 0;
}
