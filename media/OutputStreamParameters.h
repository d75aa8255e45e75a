#pragma once
// Stream-level decisions of an output stream: codec, picture size, rates, bit rate and encoder
// options from the engine options and the input stream; the frame-rate clamp and rotation
// reader; the hand-over of an opened encoder's parameters and of the tags. Plain functions over
// FFmpeg structures, on the caller's thread.

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "EngineOptions.h"

class MCDeMuxerBase;
class MCMuxerBase;

// Layer II and III bit rates in kbit/s (free format left out) per sample-rate family.
struct MpegAudioBitRateTable {
    static constexpr int kEntries = 14;
    static const int kMp2Mpeg1[kEntries];
    static const int kMp2HalfRate[kEntries];
    static const int kMp3Mpeg1[kEntries];
    static const int kMp3HalfRate[kEntries];
};

// 0, AVERROR(EINVAL) (no encoder, nor a decoder for the input's own codec, or one of another
// media type) or AVERROR(ENOMEM). The caller owns `parameters` and `encoderOptions`.
int BuildOutputParameters(const EngineOptions& options, int defaultCodecId,
                          const AVStream* input, AVCodecParameters** parameters,
                          AVDictionary** encoderOptions, AVRational* encoderTimeBase);
// The audio half of BuildOutputParameters; `out` carries the codec id already.
void BuildAudioParameters(const EngineOptions& options, AVCodecParameters* out,
                          const AVCodecParameters* input, AVRational* timeBase,
                          AVDictionary** encoderOptions);
// Bends sample rate and channels (and for MP2 the bit rate) to what the codec can carry at a
// bit rate the user fixed.
void FitAudioToBitRate(int codecId, int64_t* bitRate, int* sampleRate, int* channels);
// The guessed frame rate made usable as an output rate: inverted when it came out as a frame
// duration, 25/1 when unknown, 30/1 above 240 frames per second.
AVRational ClampFrameRate(const AVStream* stream, AVRational guessed);
// The frame-rate scale as the fraction that frame dropping and the output time base share:
// denominators up to 1000, 1/1 when it is zero, negative or not a number.
AVRational FrameRateScaleFraction(double frameRateScale);
// Degrees in [0, 360) the picture is to be turned clockwise; 0 without a display matrix.
double GetStreamRotation(const AVStream* stream);
void CopyContextToStream(AVStream* output, const AVCodecContext* context);
// Tags of the source (for Ogg input its audio stream's) merged under the options' own, written
// to the output container and its audio stream. The result of the last dictionary copy.
int TransferMetadata(EngineOptions& options, const MCDeMuxerBase& demuxer, MCMuxerBase& muxer);
