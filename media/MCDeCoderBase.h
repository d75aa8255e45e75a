#pragma once
// Decodes the packets of one input stream into video frames, audio frames or subtitles.
// Owned by the state machine (or a subtitle source, or a trial in the Init state); runs on the
// owner's thread, only Abort/ResetAbort may be called from another thread.

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "EngineError.h"

class MCDeCoderBase {
public:
    MCDeCoderBase();
    virtual ~MCDeCoderBase();
    MCDeCoderBase(const MCDeCoderBase&) = delete;
    MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;

    // 0 or an FFmpeg error code (recorded). `options` may be null; on failure its entries are
    // freed. Without a "threads" entry the decoder runs as many threads as its codec can use.
    virtual int InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                            AVDictionary** options);
    // Takes over the packet's references (the caller's packet is left empty). A null packet, or
    // one without data or of size 0, starts draining. 0, or the error of a packet the decoder
    // refused or gave up (its data is lost).
    virtual int SendPacket(AVPacket* packet);
    // 0 with a frame (video, audio) or a subtitle; AVERROR(EAGAIN) for more input; AVERROR_EOF
    // at the end of output (the decoder is flushed and accepts packets again); AVERROR(EINVAL)
    // before a successful open or without the record its stream fills.
    virtual int ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle);
    virtual void Flush();
    virtual void Abort();
    virtual void ResetAbort();

    const AVCodecContext* GetCodecContext() const { return m_context; }
    const EngineError& GetError() const { return m_error; }

    // Tries of one packet the decoder keeps answering AVERROR(EAGAIN) before it is given up.
    static constexpr int kMaxResends = 1000;

private:
    int ReceiveVideo(AVFrame* frame);
    int ReceiveAudio(AVFrame* frame);
    int ReceiveSubtitle(AVSubtitle* subtitle);
    int EndOfOutput();
    void ClearHeldSubtitle();

    AVCodecContext* m_context = nullptr;
    EngineError m_error;
    AVRational m_nextTimeBase{0, 1};
    AVRational m_packetTimeBase{0, 1};
    int64_t m_nextAudioTime = 0;
    AVPacket* m_heldPacket = nullptr;
    AVSubtitle m_heldSubtitle{};
    std::atomic<bool> m_abort{false};
    bool m_drained = false;
};
