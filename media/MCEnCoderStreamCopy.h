#pragma once
// Encoder context for copied H.264/HEVC video going into a container without global headers:
// opened only so that the output stream gets full codec parameters; no packet passes through it.
// Owned by the state machine; runs on its thread only.

#include "MCEnCoderBase.h"

class MCEnCoderStreamCopy : public MCEnCoderBase {
public:
    ~MCEnCoderStreamCopy() override = default;
    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                    AVDictionary** options, const AVCodecContext* decoderContext) override;
};
