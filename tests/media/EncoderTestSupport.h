/*
 * Owning handles free codec contexts, codec parameters and dictionaries at the end of a scope,
 * even when an ASSERT leaves a test early. The builders fill in fields and open nothing, so a
 * caller can still change a context before avcodec_open2.
 */
#pragma once
// FFmpeg holders and parameter builders shared by the encoder tests.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace encoder_test {

struct ContextFree {
    // The FFmpeg call wants the address of a pointer and sets it to null; here that is the local
    // parameter.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

// An option dictionary the test owns.
struct Options {
    // Null is FFmpeg's empty dictionary. av_dict_set allocates on the first entry and writes the
    // pointer back.
    AVDictionary* dict = nullptr;
    Options() = default;
    Options(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        // With flags 0 the strings are copied, and a repeated key replaces the earlier value.
        for (const auto& [key, value] : entries)
            av_dict_set(&dict, key, value, 0);
    }
    // A copy would free the same dictionary twice.
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { av_dict_free(&dict); }
    // Flags 0 match the whole key but ignore its case.
    bool Has(const char* key) const { return av_dict_get(dict, key, nullptr, 0) != nullptr; }
    std::string Get(const char* key) const
    {
        const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
        // The marker keeps a missing key apart from one with an empty value.
        return e ? e->value : "(absent)";
    }
};

// The same lookup for a dictionary that something else owns.
inline std::string Get(const AVDictionary* dict, const char* key)
{
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
    return e ? e->value : "(absent)";
}

// A fresh, unopened context of the named encoder, or of the codec's default encoder.
inline ContextPtr NewContext(const char* encoderName)
{
    // An unknown name gives a null codec. The allocation still succeeds then, but without codec
    // defaults.
    return ContextPtr(avcodec_alloc_context3(avcodec_find_encoder_by_name(encoderName)));
}

inline ContextPtr NewVideoContext(const char* encoderName, int width, int height,
                                  AVPixelFormat format, AVRational timeBase)
{
    ContextPtr c = NewContext(encoderName);
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = timeBase;
    return c;
}

inline ContextPtr NewAudioContext(const char* encoderName, int rate, int channels,
                                  AVSampleFormat format, int64_t bitRate)
{
    ContextPtr c = NewContext(encoderName);
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = format;
    c->bit_rate = bitRate;
    return c;
}

inline ParametersPtr VideoParameters(AVCodecID id, int width, int height, AVPixelFormat format)
{
    ParametersPtr p(avcodec_parameters_alloc());
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = id;
    p->width = width;
    p->height = height;
    // A plain int: codec_type decides whether it is read as a pixel format or, for audio, a sample
    // format.
    p->format = format;
    p->bit_rate = 200000;
    return p;
}

inline ParametersPtr AudioParameters(AVCodecID id, int rate, int channels, AVSampleFormat format)
{
    ParametersPtr p(avcodec_parameters_alloc());
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = id;
    p->sample_rate = rate;
    av_channel_layout_default(&p->ch_layout, channels);
    p->format = format;
    return p;
}

inline ParametersPtr SubtitleParameters(AVCodecID id, int width, int height)
{
    ParametersPtr p(avcodec_parameters_alloc());
    p->codec_type = AVMEDIA_TYPE_SUBTITLE;
    p->codec_id = id;
    p->width = width;
    p->height = height;
    return p;
}

} // namespace encoder_test
