#pragma once
// Between the video decoder and the video encoder: pushes decoded pictures through the filter
// graph built from the converter parameters and hands the encoder a constant-rate stream, each
// frame on its grid slot and a gap filled by repeating the picture before it. Rebuilds the
// graph when the pictures change size, format, aspect or interlacing. Owned by the state
// machine; runs on its thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ConverterParams.h"
#include "EngineError.h"
#include "MCVideoFilter.h"

class MCVideoFilterPlus;

class MCIImageConvert {
public:
    virtual ~MCIImageConvert() = default;
    virtual int Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) = 0;
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    virtual int GetFrameConvert(AVFrame* out) = 0;

    EngineError error;
};

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
public:
    MCImageConvertBase();
    explicit MCImageConvertBase(const ConverterParams& params);
    ~MCImageConvertBase() override;
    MCImageConvertBase(const MCImageConvertBase&) = delete;
    MCImageConvertBase& operator=(const MCImageConvertBase&) = delete;

    // `start` (decoder time base) replaces the held times on a second Init unless it is -1.
    int Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) override;
    // 0, AVERROR(EAGAIN) for a frame without pts (dropped), AVERROR(EINVAL) without a graph,
    // or an error (recorded).
    int SendFrameConvert(AVFrame* frame) override;
    // 0 with a frame (pts on the encoder's time base), AVERROR(EAGAIN), AVERROR_EOF after the
    // end of input, or an error (recorded).
    int GetFrameConvert(AVFrame* out) override;
    // End of input: GetFrameConvert then hands out what the graph still holds, then AVERROR_EOF.
    virtual int Reset();

    int ConfigureFilter();
    int CreateBufferGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) override;

    ConverterParams& Params() { return m_params; }
    // The current graph; null before Init.
    const MCVideoFilterPlus* Filter() const { return m_filter.get(); }
    // The text the buffer source was created with last.
    const std::string& SourceArgs() const { return m_sourceArgs; }

private:
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    int64_t Slot(int64_t pts) const;
    int BuildChain(MCVideoFilterPlus& filter);
    void AddScaleAndPad(MCVideoFilterPlus& filter);
    void AddLogos(MCVideoFilterPlus& filter);

    ConverterParams m_params;
    int m_inputHeight = 0;
    int m_inputWidth = 0;
    std::unique_ptr<AVFrame, FrameFree> m_held;
    std::unique_ptr<AVFrame, FrameFree> m_next;
    int m_inputFormat = AV_PIX_FMT_YUV420P;
    AVRational m_inputFrameRate{0, 1};
    AVRational m_inputTimeBase{0, 1};
    AVRational m_outputFrameRate{0, 1};
    AVRational m_outputTimeBase{0, 1};
    AVRational m_inputAspect{0, 1};
    int m_outputHeight = 0;
    int m_outputWidth = 0;
    int m_outputFormat = AV_PIX_FMT_YUV420P;
    std::unique_ptr<MCVideoFilterPlus> m_filter;
    bool m_interlaced = false;
    std::string m_sourceArgs;
};

// Merges a custom filter template into a graph text: its input and output labels are replaced
// by the given ones (counted in `balance`) and its text appended. False, adding nothing, when
// the label counts differ or the text is empty.
bool ExpandCustomFilter(std::map<std::string, int>& balance, std::string& graphText,
                        const std::vector<std::string>& inputs, const CustomFilterTemplate& custom,
                        const std::vector<std::string>& outputs);
