#pragma once
// Encoder of one output stream: applies the engine's per-codec rules to an FFmpeg encoder
// context, opens it, and turns frames or subtitles into packets.
// Owned by the state machine; runs on its thread only.

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "EngineError.h"

class MCEnCoderBase {
public:
    MCEnCoderBase();
    virtual ~MCEnCoderBase();
    MCEnCoderBase(const MCEnCoderBase&) = delete;
    MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;

    // 0 or an FFmpeg error. `options` stays the caller's and keeps what the open did not use;
    // null: the encoder uses a dictionary of its own. `decoderContext` may be null.
    virtual int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                            AVDictionary** options, const AVCodecContext* decoderContext);
    // The frame is always unreferenced; a subtitle handed over is taken (the caller's record is
    // cleared). Neither given: draining starts.
    virtual int SendFrame(AVFrame* frame, AVSubtitle* subtitle);
    virtual int EnCodeFrame(AVPacket* packet);

    // The engine's per-codec rules on a context that is not open yet.
    void ConfigureCodecContext(AVCodecContext* context, AVDictionary** options);

    const AVCodecContext* GetCodecContext() const { return m_codecContext; }
    const EngineError& GetError() const { return m_error; }
    // The options as they stood just before the last open.
    const AVDictionary* GetOptionsCopy() const { return m_optionsCopy; }

protected:
    AVCodecContext* m_codecContext = nullptr;
    EngineError m_error;
    int64_t m_lastTime = AV_NOPTS_VALUE;
    int m_subtitlePass = 0;
    int m_subtitlePasses = 1;
    AVSubtitle m_heldSubtitle = {};
    int m_subtitleBufferSize = 0;
    uint8_t* m_subtitleBuffer = nullptr;
    AVDictionary* m_optionsCopy = nullptr;

    // Sets frame rate, time base and the decoder's chroma location on a fresh context.
    static void ApplyTiming(AVCodecContext* context, AVRational timeBase,
                            const AVCodecContext* decoderContext);
    void ReplaceOptionsCopy(AVDictionary* const* options);
    // Result 0: the context becomes the encoder's. Otherwise records the failure under
    // `function` and frees the context.
    int KeepOpenedContext(AVCodecContext* context, int result, const char* function);

private:
    int EncodeSubtitlePass(AVPacket* packet);
};

// Sample rates and channel counts the engine lets an encoder use, ascending; empty for none.
std::vector<int> GetEncoderSampleRates(const AVCodec* encoder);
std::vector<int> GetEncoderChannelCounts(const AVCodec* encoder);

// The supported rate nearest to `rate`: an equal entry, else the nearer of the largest entry
// below and the smallest at or above (the upper on a tie); 0/1 for a list without entries.
// `rates` ends with a 0/0 entry.
AVRational PickNearestFrameRate(AVRational rate, const AVRational* rates);

// The key-frame interval for a picture of this format and size.
int KeyFrameIntervalFor(AVPixelFormat format, int width, int height);
