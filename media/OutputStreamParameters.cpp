/*
 * Turns the engine's options and an input stream into codec parameters, encoder options and a time
 * base for one output stream, and fills output streams and tags. BuildOutputParameters picks the
 * codec and hands video and audio to their own builders, where set options come first and the
 * input fills the gaps. Audio takes one of two paths: a requested bit rate can bend the sample
 * rate and channels to fit it, while without one the bit rate is derived from the sample rate. No
 * state is kept between calls.
 */
#include "OutputStreamParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCMuxerBase.h"
#include "MediaText.h"
#include "MetadataMap.h"

// The rows of these tables are in kbit/s and must stay in rising order, because RowAtLeast returns
// the first entry that is large enough.
const int MpegAudioBitRateTable::kMp2Mpeg1[kEntries] = {32,  48,  56,  64,  80,  96,  112,
                                                        128, 160, 192, 224, 256, 320, 384};
const int MpegAudioBitRateTable::kMp2HalfRate[kEntries] = {8,  16, 24,  32,  40,  48,  56,
                                                           64, 80, 96, 112, 128, 144, 160};
const int MpegAudioBitRateTable::kMp3Mpeg1[kEntries] = {32,  40,  48,  56,  64,  80,  96,
                                                        112, 128, 160, 192, 224, 256, 320};
const int MpegAudioBitRateTable::kMp3HalfRate[kEntries] = {8,  16, 24,  32,  40,  48,  56,
                                                           64, 80, 96, 112, 128, 144, 160};

namespace {

constexpr AVRational kDefaultFrameRate{25, 1};
constexpr AVRational kFastFrameRate{30, 1};
constexpr double kFastestFrameRate = 240.0;
constexpr int kMpeg1RateLow = 32000;
constexpr int kMpeg1RateHigh = 48000;
constexpr int kHalfRateLow = 16000;
constexpr int kHalfRateHigh = 24000;

enum class Family { Mpeg1, HalfRate };

// Any codec id other than MP2 gets an MP3 row, so callers must check the codec first.
const int* MpegRow(int codecId, Family family) {
    if (codecId == AV_CODEC_ID_MP2)
        return family == Family::Mpeg1 ? MpegAudioBitRateTable::kMp2Mpeg1
                                       : MpegAudioBitRateTable::kMp2HalfRate;
    return family == Family::Mpeg1 ? MpegAudioBitRateTable::kMp3Mpeg1
                                   : MpegAudioBitRateTable::kMp3HalfRate;
}

bool RowHas(const int* row, int kbps) {
    return std::find(row, row + MpegAudioBitRateTable::kEntries, kbps) !=
           row + MpegAudioBitRateTable::kEntries;
}

// The first entry at least `kbps`, else the largest.
int RowAtLeast(const int* row, int kbps) {
    for (int i = 0; i < MpegAudioBitRateTable::kEntries; ++i)
        if (row[i] >= kbps) return row[i];
    return row[MpegAudioBitRateTable::kEntries - 1];
}

bool IsCrfCodec(int codecId) {
    switch (codecId) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_HEVC:
        return true;
    default:
        return false;
    }
}

// An entry already in the dictionary is replaced, so the builders call this last to let the
// caller's codec options win over their own.
template <typename Map>
void SetOptions(const Map& map, AVDictionary** dict) {
    for (const auto& [key, value] : map) av_dict_set(dict, key.c_str(), value.c_str(), 0);
}

// Derives a bit rate from the sample rate at 8 bits per sample, rounded down to a multiple of
// 16000, and may change the rate. For 44100 Hz, 352800 becomes 352000: Vorbis gets a third
// (117333), Opus half (176000), and MP3 the largest table entry, 320000.
int64_t DerivedAudioBitRate(int codecId, int* sampleRate) {
    int r = std::max(*sampleRate, 8000);
    const int b = (r * 8 / 16000) * 16000;
    *sampleRate = r;
    if (codecId == AV_CODEC_ID_MP2 || codecId == AV_CODEC_ID_MP3) {
        Family family = Family::Mpeg1;
        // These rates belong to the half-rate rows, which end at 160: MP3 at 22050 Hz derives
        // 176000 and so gets 160000.
        if (r == 16000 || r == 22050 || r == 24000) {
            family = Family::HalfRate;
        } else if (r != 32000 && r != 44100 && r != 48000) {
            *sampleRate = 44100;  // MPEG audio has no other rates
        }
        return 1000LL * RowAtLeast(MpegRow(codecId, family), b / 1000);
    }
    if (codecId == AV_CODEC_ID_VORBIS) return b / 3;
    if (codecId == AV_CODEC_ID_OPUS) return b / 2;
    return b;
}

void BuildVideoParameters(const EngineOptions& options, int codecId, const AVStream* input,
                          AVCodecParameters* out, AVRational* timeBase,
                          AVDictionary** encoderOptions) {
    const AVCodecParameters* in = input->codecpar;
    out->bit_rate = options.videoBitRate > 0 ? options.videoBitRate : 0;
    out->width = options.width > 0 ? options.width : in->width;
    out->height = options.height > 0 ? options.height : in->height;
    // 4:2:0 video has one chroma sample for each 2x2 block, so odd sizes are cut to even ones:
    // 1279 becomes 1278. GIF keeps its odd sizes.
    if (codecId != AV_CODEC_ID_GIF) {
        out->width &= ~1;
        out->height &= ~1;
    }
    out->chroma_location = in->chroma_location;
    out->format = AV_PIX_FMT_YUV420P;

    AVStream* stream = const_cast<AVStream*>(input);
    const AVRational rate = ClampFrameRate(input, av_guess_frame_rate(nullptr, stream, nullptr));
    *timeBase = av_inv_q(rate);
    // The first case that applies wins: a cover picture gets a fixed time base, then a forced
    // rate, then the scale. At 30 frames per second a scale of 0.5 divides 1/30 by 1/2, giving
    // 1/15.
    if (input->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        *timeBase = AVRational{1, 25};
    } else if (options.forcedFrameRateNum != 0 && options.forcedFrameRateDen != 0) {
        *timeBase = AVRational{options.forcedFrameRateDen, options.forcedFrameRateNum};
    } else if (options.frameRateScale < 1.0) {
        // Frames dropped for the scale are not repeated, so the output runs at the lower rate.
        *timeBase = av_div_q(*timeBase, FrameRateScaleFraction(options.frameRateScale));
    }

    // A lower crf means better quality, so level 1 is the best and any level above 2 gets 29.
    // Level 0 or less leaves the encoder's own default.
    if (options.qualityLevel > 0) {
        if (IsCrfCodec(codecId)) {
            const char* crf = options.qualityLevel == 1   ? "17"
                              : options.qualityLevel == 2 ? "23"
                                                          : "29";
            av_dict_set(encoderOptions, "crf", crf, 0);
        } else if (codecId == AV_CODEC_ID_GIF && options.filter.gifPaletteSelect) {
            av_dict_set(encoderOptions, "pal8select", "1", 0);
        }
    }
    // Comes after the quality level, so a "crf" given here replaces the one chosen above.
    SetOptions(options.videoCodecOptions, encoderOptions);
}

}  // namespace

// Returns 0 or a negative AVERROR. The output pointers are written only on success, and the caller
// then owns the parameters and the dictionary, which stays null when no option was set.
int BuildOutputParameters(const EngineOptions& options, int defaultCodecId,
                          const AVStream* input, AVCodecParameters** parameters,
                          AVDictionary** encoderOptions, AVRational* encoderTimeBase) {
    const AVCodecParameters* in = input->codecpar;
    const int type = in->codec_type;
    int codecId = defaultCodecId;
    // The type is checked before it is used as an index because FFmpeg's unknown type is -1. An id
    // of 0 means no choice, so the default codec stays.
    if (type >= 0 && type < AVMEDIA_TYPE_NB && options.codecIds[type] != 0)
        codecId = options.codecIds[type];

    const AVCodecID id = static_cast<AVCodecID>(codecId);
    const AVCodec* codec = avcodec_find_encoder(id);
    // A stream FFmpeg can only decode may still be copied as it is.
    if (codec == nullptr && id == in->codec_id) codec = avcodec_find_decoder(id);
    // Also refuses a codec of another kind, such as an audio codec chosen for a video stream.
    if (codec == nullptr || codec->type != in->codec_type) return AVERROR(EINVAL);

    AVCodecParameters* out = avcodec_parameters_alloc();
    if (out == nullptr) return AVERROR(ENOMEM);
    out->codec_id = id;
    out->codec_type = codec->type;
    AVDictionary* dict = nullptr;
    AVRational timeBase{0, 1};
    switch (codec->type) {
    case AVMEDIA_TYPE_VIDEO:
        BuildVideoParameters(options, codecId, input, out, &timeBase, &dict);
        break;
    case AVMEDIA_TYPE_AUDIO:
        BuildAudioParameters(options, out, in, &timeBase, &dict);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        out->width = in->width;
        out->height = in->height;
        timeBase = input->time_base;
        break;
    default:
        break;
    }
    *parameters = out;
    *encoderOptions = dict;
    *encoderTimeBase = timeBase;
    return 0;
}

// `out->codec_id` must be set before the call, since the codec decides both the bit rate and the
// options.
void BuildAudioParameters(const EngineOptions& options, AVCodecParameters* out,
                          const AVCodecParameters* input, AVRational* timeBase,
                          AVDictionary** encoderOptions) {
    const int codecId = out->codec_id;
    out->format = input->format;
    int rate = options.sampleRate > 0 ? options.sampleRate : input->sample_rate;
    int64_t bitRate = 0;
    // A requested rate is in kbit/s, so 128 becomes 128000. Otherwise the derivation may also
    // change `rate`, for example to 44100 for MP3 input at 96000 Hz.
    if (options.audioKbps > 0)
        bitRate = static_cast<int64_t>(std::trunc(options.audioKbps * 1000.0));
    else
        bitRate = DerivedAudioBitRate(codecId, &rate);
    int channels = options.channels > 0 ? options.channels : input->ch_layout.nb_channels;
    // Only a requested bit rate needs this fit; a derived one was already matched to the sample
    // rate.
    if (options.audioKbps > 0) FitAudioToBitRate(codecId, &bitRate, &rate, &channels);

    out->sample_rate = rate;
    out->bit_rate = bitRate;
    // Releases what an earlier layout may hold before the default layout for the channel count
    // overwrites it.
    av_channel_layout_uninit(&out->ch_layout);
    av_channel_layout_default(&out->ch_layout, channels);

    if (codecId == AV_CODEC_ID_FLAC && options.flacCompressionLevel != 0)
        av_dict_set_int(encoderOptions, "compression_level", options.flacCompressionLevel, 0);
    if (codecId == AV_CODEC_ID_VORBIS && options.vorbisQuality != 0) {
        // A quality of 5 gives 590. The qscale flag tells the encoder to work from global_quality,
        // and AV_DICT_APPEND adds it to flags already in the dictionary.
        av_dict_set_int(encoderOptions, "global_quality", options.vorbisQuality * 118, 0);
        av_dict_set(encoderOptions, "flags", "+qscale", AV_DICT_APPEND);
    }
    *timeBase = AVRational{1, rate};
    SetOptions(options.audioCodecOptions, encoderOptions);
}

// Changes the values in place so that the encoder can take the requested bit rate; codecs without
// a case here keep theirs unchanged.
void FitAudioToBitRate(int codecId, int64_t* bitRate, int* sampleRate, int* channels) {
    switch (codecId) {
    case AV_CODEC_ID_AMR_NB:
        *channels = 1;
        *sampleRate = 8000;
        return;
    case AV_CODEC_ID_MP2: {
        *bitRate = std::min<int64_t>(*bitRate, 384000);
        const int kbps = static_cast<int>(*bitRate / 1000);
        Family family = *sampleRate >= kMpeg1RateLow ? Family::Mpeg1 : Family::HalfRate;
        // The bit rate outweighs the sample rate: 144 kbit/s at 44100 Hz is only in the half-rate
        // row, so the family switches and the sample rate drops to 24000. If neither row has the
        // bit rate, it is rounded up within the other family's row.
        if (!RowHas(MpegRow(codecId, family), kbps)) {
            family = family == Family::Mpeg1 ? Family::HalfRate : Family::Mpeg1;
            const int* row = MpegRow(codecId, family);
            if (!RowHas(row, kbps)) *bitRate = 1000LL * RowAtLeast(row, kbps);
        }
        const int low = family == Family::Mpeg1 ? kMpeg1RateLow : kHalfRateLow;
        const int high = family == Family::Mpeg1 ? kMpeg1RateHigh : kHalfRateHigh;
        // A rate outside the family's range goes to its upper end, so 384 kbit/s at 22050 Hz ends
        // at 48000 Hz.
        if (*sampleRate < low || *sampleRate > high) *sampleRate = high;
        return;
    }
    case AV_CODEC_ID_MP3:
        // 144 kbit/s exists only in the half-rate row, so it must be tested before the last
        // branch, which would raise the rate to 32000 or more. Below 64000 the rate is only
        // lowered: 48 kbit/s at 44100 Hz gives 32000 Hz. Exactly 64000 changes nothing.
        if (*bitRate == 144000)
            *sampleRate = std::min(*sampleRate, 24000);
        else if (*bitRate < 32000)
            *sampleRate = std::min(*sampleRate, 8000);
        else if (*bitRate < 64000)
            *sampleRate = std::min(*sampleRate, 32000);
        else if (*bitRate > 64000)
            *sampleRate = std::max(*sampleRate, 32000);
        return;
    case AV_CODEC_ID_AC3: {
        // Applies when there is at most one bit per sample, such as 32000 bit/s at 48000 Hz. An
        // empty rate list leaves the sample rate alone.
        if (*bitRate <= *sampleRate) {
            const auto rates = GetEncoderSampleRates(avcodec_find_encoder_by_name("ac3"));
            if (!rates.empty()) *sampleRate = rates.front();
        }
        if (*bitRate <= 32000) *channels = std::min(*channels, 4);
        return;
    }
    default:
        return;
    }
}

AVRational ClampFrameRate(const AVStream* stream, AVRational guessed) {
    // A guess of 0/0 becomes NaN here; the negated comparison below catches it together with zero
    // and negative rates.
    const double b = av_q2d(guessed);
    // An unknown rate would make a time base of 1/0, which no encoder takes.
    if (!(b > 0.0)) return kDefaultFrameRate;
    const double s = av_q2d(stream->r_frame_rate);
    const bool sameSide = (b < 1.0 && s < 1.0) || (b > 1.0 && s > 1.0);
    // Without a real rate there is nothing to say the guess is a frame duration.
    AVRational result = guessed;
    // A guess on the other side of 1 from the stream's real rate is taken as a frame duration:
    // 1/25 against 25/1 is turned into 25/1.
    if (!sameSide && s > 0.0) result = av_inv_q(guessed);
    // Tests the guess before any inversion, so a guess of 1000/1 gives 30/1 whatever the stream's
    // real rate is.
    if (b > kFastestFrameRate) return kFastFrameRate;
    return result;
}

AVRational FrameRateScaleFraction(double frameRateScale) {
    // Both parts of the fraction are limited to 1000: 0.5 gives 1/2, while 0.0001 rounds to 0/1
    // and so ends as 1/1 below.
    const AVRational scale = av_d2q(frameRateScale, 1000);
    // Zero, negative or NaN scales would give no time base or a backwards one.
    if (scale.num <= 0 || scale.den <= 0) return AVRational{1, 1};
    return scale;
}

// Gives the clockwise turn in degrees, from -0.9 up to but not including 359.1; a missing, short
// or degenerate matrix counts as 0. FFmpeg reports the angle counterclockwise, hence the sign
// change: 90 becomes -90 and then 270.
double GetStreamRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 0.0;
    const double theta = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(theta)) return 0.0;
    double x = -theta;
    // Angles a hair below a full turn count as none.
    x -= 360.0 * std::floor(x / 360.0 + 0.9 / 360.0);
    // More than 2 degrees away from a quarter turn only logs a warning; an angle such as 45 is
    // still returned.
    if (std::fabs(x - 90.0 * std::round(x / 90.0)) > 2.0) {
        av_log(nullptr, AV_LOG_WARNING,
               "Odd rotation angle.\n"
               "Please send a sample of this file to the FFmpeg developers "
               "(ffmpeg-devel@ffmpeg.org).\n");
    }
    return x;
}

// Call this once the encoder is open, because opening can fill in the side data and extradata
// copied here.
void CopyContextToStream(AVStream* output, const AVCodecContext* context) {
    for (int i = 0; i < context->nb_coded_side_data; ++i) {
        const AVPacketSideData& side = context->coded_side_data[i];
        // The stream owns this new buffer, so the copied data doesn't depend on the context's
        // lifetime. A failed allocation ends only the side data copy.
        uint8_t* data = av_stream_new_side_data(output, side.type, side.size);
        if (data == nullptr) break;
        std::memcpy(data, side.data, side.size);
    }
    avcodec_parameters_from_context(output->codecpar, context);
    output->time_base = context->time_base;
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Takes one tick of the time base as one frame, so 1/25 gives 25 frames per second.
        output->avg_frame_rate = av_inv_q(context->time_base);
        output->r_frame_rate = output->avg_frame_rate;
    }
}

// Tags already in `options.metadata` win over the source's, and the merged set stays in `options`
// after the call. The output's streams must exist by now, or no audio stream is found to receive
// tags.
int TransferMetadata(EngineOptions& options, const MCDeMuxerBase& demuxer, MCMuxerBase& muxer) {
    const AVFormatContext* input = demuxer.formatContext;
    AVFormatContext* output = muxer.formatContext;
    const AVStream* inputAudio = nullptr;
    if (demuxer.bestAudio >= 0 && demuxer.bestAudio < static_cast<int>(input->nb_streams))
        inputAudio = input->streams[demuxer.bestAudio];
    AVStream* outputAudio = nullptr;
    for (unsigned i = 0; i < output->nb_streams && outputAudio == nullptr; ++i)
        if (output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            outputAudio = output->streams[i];

    // Ogg keeps its comments on the audio stream, not on the container.
    const bool ogg = input->iformat != nullptr && std::strcmp(input->iformat->name, "ogg") == 0;
    const AVDictionary* source =
        ogg && inputAudio != nullptr ? inputAudio->metadata : input->metadata;
    DictToMetadataMap(options.metadata, source, false);
    AVDictionary* tags = MetadataMapToDict(options.metadata, UsesUtf8Metadata(Utf8ToWide(muxer.path)));

    int result = av_dict_copy(&output->metadata, tags, 0);
    if (ogg && outputAudio != nullptr) result = av_dict_copy(&outputAudio->metadata, tags, 0);
    // Adds only the keys the stream lacks. Dictionary keys match without regard to case, so
    // "title" from the input doesn't join a "TITLE" already written above.
    if (inputAudio != nullptr && outputAudio != nullptr)
        result = av_dict_copy(&outputAudio->metadata, inputAudio->metadata, AV_DICT_DONT_OVERWRITE);
    // av_dict_copy duplicates the entries, so the temporary dictionary is still ours to free.
    av_dict_free(&tags);
    return result;
}
