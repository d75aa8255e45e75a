#pragma once
// One subtitle file burned into the picture: opens it, chooses its subtitle stream, and for a
// bitmap stream decodes subtitle after subtitle onto a transparent canvas. Owned by the video
// filter that burns it in; runs on the state machine's thread.

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"

class SubtitleSource {
public:
    SubtitleSource() = default;
    ~SubtitleSource();
    SubtitleSource(const SubtitleSource&) = delete;
    SubtitleSource& operator=(const SubtitleSource&) = delete;

    // Opens the file and chooses its subtitle stream; AVERROR_STREAM_NOT_FOUND when it has none.
    int Open(const std::string& file);
    // False only when the chosen stream's codec is described as text-based.
    bool IsBitmap() const;
    // Opens the decoder; its codec must paint bitmaps (else AVERROR_FILTER_NOT_FOUND). The canvas
    // is the stream's own frame size when it gives one, else the display size of a picture of
    // `width` × `height` with `sar` (0/x taken as square pixels).
    int OpenDecoder(int width, int height, AVRational sar);
    // The next subtitle painted onto `canvas`, with its interval in µs from the file's start.
    // 0, AVERROR_EOF after the last, or a read or decode error.
    int Next(AVFrame* canvas, int64_t* startUs, int64_t* endUs);

    int CanvasWidth() const { return m_canvasWidth; }
    int CanvasHeight() const { return m_canvasHeight; }
    const MCDeMuxerBase& Demuxer() const { return m_demuxer; }

private:
    MCDeMuxerBase m_demuxer;
    MCDeCoderBase m_decoder;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_streamIndex = -1;
    std::string m_path;
    int64_t m_startOffset = 0;  // µs, the file's start time (0 when negative)
    AVPacket* m_packet = nullptr;
    bool m_drainSent = false;
    bool m_ended = false;
};

// Paints the subtitle's bitmap rectangles onto a fresh, transparent BGRA canvas of the size;
// rectangles that are not bitmaps or that pass the canvas are skipped with a warning. Canvas
// pts = the subtitle's time (µs), duration its display time (500 ms for an open end).
// 0, AVERROR(EINVAL) without a canvas, or the buffer allocation's error.
int RenderBitmapSubtitle(int width, int height, const AVSubtitle& subtitle, AVFrame* canvas);
