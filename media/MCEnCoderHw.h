#pragma once
// Video encoder that tries the GPU encoders of the output codec in a fixed order and falls back
// to the software encoder when none opens.
// Owned by the state machine; runs on its thread only.

#include <string>
#include <vector>

#include "MCEnCoderBase.h"

class MCEnCoderHw : public MCEnCoderBase {
public:
    ~MCEnCoderHw() override = default;
    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                    AVDictionary** options, const AVCodecContext* decoderContext) override;

protected:
    // Opens one hardware candidate (avcodec_open2); tests replace it to decide which opens.
    virtual int OpenHwCandidate(AVCodecContext* context, const AVCodec* encoder,
                                AVDictionary** options);
};

// Hardware encoder names for an FFmpeg codec id, in the order they are tried.
std::vector<std::string> GetHwEncoderCandidates(int codecId);
// True when the installed AMF run time is 1.4.4 or later.
bool IsAmfRuntimeUsable();
// Rewrites the x264-style "preset", "tune" and "crf" options for the context's encoder family.
void MapHwEncoderOptions(AVCodecContext* context, AVDictionary** options);
