#pragma once
// Writes the destination file through FFmpeg's output format layer, with the container's
// default codecs and the corrections some containers need on new streams.
// Owned by the state machine; used on its thread only.

#include <cstdint>
#include <string>

#include "EngineError.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

struct AVCodecParameters;
struct AVDictionary;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

class MCMuxerBase {
public:
    MCMuxerBase() = default;
    virtual ~MCMuxerBase();
    MCMuxerBase(const MCMuxerBase&) = delete;
    MCMuxerBase& operator=(const MCMuxerBase&) = delete;

    // `formatName` null or empty: FFmpeg picks the container from the destination's name.
    virtual int InitOutputFmt(const std::string& destination, const char* formatName);
    // The new stream's index with the container's corrections copied back into `parameters`
    // and `timeBase`; a negative code on failure.
    virtual int AddStream(AVCodecParameters* parameters, AVRational* timeBase);
    // Takes the packet's data. A packet above 1 GiB is refused with AVERROR(ENOSPC).
    virtual int WritePacket(AVPacket* packet);
    // Adds `offsetUs` to the times of every packet written, whatever its stream. Before WriteHead.
    void ShiftTimes(int64_t offsetUs);
    // Opens the file and writes the header. `options` may be null.
    virtual int WriteHead(AVDictionary** options);
    virtual int WriteTrailer();

    void GetDefaultCodecs(AVCodecID& video, AVCodecID& audio, AVCodecID& textSubtitle,
                          AVCodecID& bitmapSubtitle) const;
    void ApplyVideoStreamRules(AVStream* stream);

    EngineError error;
    AVFormatContext* formatContext = nullptr;
    std::string path;

private:
    void ApplyAudioStreamRules(AVStream* stream);
    int Fail(int code, const char* function);
};
