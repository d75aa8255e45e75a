#pragma once
// Between the audio decoder and the audio encoder: hands decoded frames to the audio-effect
// library's chain (effects, sample format, rate, channels) and takes frames of the encoder's
// frame size back. Fills holes in the frames' times with silence (before the first frame too
// when asked). Owned by the state machine; runs on its thread only.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "AudioEffect.h"
#include "ConverterParams.h"
#include "EngineError.h"

class MCIAudioConvert {
public:
    virtual ~MCIAudioConvert() = default;
    virtual int Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) = 0;
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    virtual int GetFrameConvert(AVFrame* out) = 0;

    EngineError error;
};

// One effect chain; shared so a replaced chain stays alive while anything still holds it.
struct MCAudioFilter {
    explicit MCAudioFilter(QAE::IAELinkerFfmpeg* owned) : linker(owned) {}
    ~MCAudioFilter() { QAE::__releaseLinker(&linker); }
    MCAudioFilter(const MCAudioFilter&) = delete;
    MCAudioFilter& operator=(const MCAudioFilter&) = delete;

    bool running = false;
    int64_t frameSize = 0;
    QAE::IAELinkerFfmpeg* linker = nullptr;
};

class MCAudioConvertBase : public MCIAudioConvert {
public:
    MCAudioConvertBase();
    // Takes a filter made around a linker of the caller's; null makes one.
    explicit MCAudioConvertBase(std::shared_ptr<MCAudioFilter> filter);
    ~MCAudioConvertBase() override = default;

    // `start` (in 1/input rate) replaces the next input time unless it is -1.
    int Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) override;
    // The frame's references go to the chain. 0 or an error (recorded).
    int SendFrameConvert(AVFrame* frame) override;
    // 0 with a frame of the frame size (pts in 1/output rate), AVERROR(EAGAIN), AVERROR_EOF or
    // an error (recorded).
    int GetFrameConvert(AVFrame* out) override;
    // End of input: the buffered samples can then be drained with GetFrameConvert.
    virtual void Reset();

    // A new chain from `settings`. 0 or AVERROR(EIO) (recorded).
    int ConfigureFilter(AudioConvertParams settings);

    void SetParams(const AudioConvertParams& params) { m_params = params; }
    void SetFillGaps(bool on) { m_fillGaps = on; }
    int FrameSize() const { return m_frameSize; }
    int64_t NextTime() const { return m_nextTime; }
    const std::shared_ptr<MCAudioFilter>& Filter() const { return m_filter; }

private:
    int FillGap(const AVFrame* frame);

    AudioConvertParams m_params;
    bool m_fillGaps = false;
    AVRational m_nextTimeBase{0, 1};
    uint64_t m_inputLayout = 0;
    int m_inputFormat = AV_SAMPLE_FMT_NONE;
    int m_inputChannels = 0;
    int m_inputRate = 0;
    uint64_t m_outputLayout = 0;
    int m_outputFormat = AV_SAMPLE_FMT_NONE;
    int m_outputChannels = 0;
    int m_outputRate = 0;
    int m_frameSize = 2048;
    int64_t m_nextTime = 0;
    bool m_pushed = false;  // a frame has gone into the chain
    std::shared_ptr<MCAudioFilter> m_filter;
};
