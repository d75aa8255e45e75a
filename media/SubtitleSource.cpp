/*
 * Turns the bitmap subtitles of a file into full-size BGRA pictures with start and end times. Open
 * chooses the stream, OpenDecoder settles the canvas size and refuses text subtitles, and each
 * call of Next then delivers one picture. Next feeds packets to the decoder until a subtitle comes
 * out and lets RenderBitmapSubtitle draw it. The calls must come in this order, since Next relies
 * on the packet, stream index and canvas size set before.
 */
#include "SubtitleSource.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

namespace {

// The largest 32-bit value marks a subtitle whose end is not known; it is shown for half a second.
constexpr uint32_t kOpenEndTime = 0xFFFFFFFFu;
constexpr int64_t kOpenEndShowUs = 500000;

}  // namespace

SubtitleSource::~SubtitleSource() { av_packet_free(&m_packet); }

int SubtitleSource::Open(const std::string& file) {
    m_path = file;
    int ret = m_demuxer.InitDeMuxer(file, nullptr);
    if (ret != 0) return ret;
    m_streamIndex = m_demuxer.bestSubtitle;
    if (m_streamIndex < 0) {
        // The demuxer opened without fault, so the missing subtitle stream is recorded on it here.
        SetEngineError(m_demuxer.error, AVERROR_STREAM_NOT_FOUND, "MCDeMuxerBase::InitDeMuxer");
        return AVERROR_STREAM_NOT_FOUND;
    }
    const AVFormatContext* format = m_demuxer.formatContext;
    // Next subtracts this offset so that times count from the start of the file: with a start of
    // 1400000 microseconds, a subtitle at 3400000 is reported at 2000000. An unknown or negative
    // start counts as 0.
    m_startOffset = format->start_time == AV_NOPTS_VALUE || format->start_time < 0 ? 0 : format->start_time;
    m_packet = av_packet_alloc();
    return m_packet ? 0 : AVERROR(ENOMEM);
}

// Tests for "not text", so a missing stream or an unknown codec also answers true. OpenDecoder is
// stricter and demands the bitmap property.
bool SubtitleSource::IsBitmap() const {
    if (m_streamIndex < 0) return true;
    const AVCodecParameters* par = m_demuxer.formatContext->streams[m_streamIndex]->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    return !descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

int SubtitleSource::OpenDecoder(int width, int height, AVRational sar) {
    const AVStream* stream = m_demuxer.formatContext->streams[m_streamIndex];
    int ret = m_decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr);
    if (ret != 0) return ret;
    const AVCodecContext* context = m_decoder.GetCodecContext();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(context->codec_id);
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) return AVERROR_FILTER_NOT_FOUND;
    // Bitmaps are drawn for the stream's own frame size; a canvas of another size would shrink,
    // shift or drop them.
    if (context->width > 0 && context->height > 0) {
        m_canvasWidth = context->width;
        m_canvasHeight = context->height;
        return 0;
    }
    // Without a subtitle frame size the canvas keeps the video's height and takes its displayed
    // width: 720x576 with pixel aspect 16/15 gives 4/3 and thus 768x576. An unset aspect counts as
    // square pixels.
    if (sar.num == 0 || sar.den == 0) sar = AVRational{1, 1};
    AVRational display = av_mul_q(sar, AVRational{width, height});
    if (display.num <= 0 || display.den <= 0) display = AVRational{width, height};
    m_canvasWidth = int(int64_t(height) * display.num / display.den);
    m_canvasHeight = height;
    return m_canvasWidth > 0 && m_canvasHeight > 0 ? 0 : AVERROR(EINVAL);
}

// Returns 0 with a drawn canvas, AVERROR_EOF at the end, or another error. Each round sends at
// most one packet and asks once for a subtitle; once m_ended is set, later calls return
// AVERROR_EOF at once.
int SubtitleSource::Next(AVFrame* canvas, int64_t* startUs, int64_t* endUs) {
    while (!m_ended) {
        if (!m_drainSent) {
            const int read = m_demuxer.GetStreamPacket(m_packet);
            if (read == AVERROR_EOF) {
                // The null packet starts the draining. After it nothing more is read, and further
                // rounds or calls only collect what the decoder still holds.
                m_decoder.SendPacket(nullptr);
                m_drainSent = true;
            } else if (read < 0) {
                return read;
            } else if (m_packet->stream_index != m_streamIndex) {
                continue;
            } else {
                m_decoder.SendPacket(m_packet);
            }
        }
        AVSubtitle subtitle{};
        const int got = m_decoder.ReceiveFrame(nullptr, &subtitle);
        if (got == 0) {
            // The canvas gets its own pixels, so the subtitle can be freed straight away, also
            // when drawing failed.
            const int ret = RenderBitmapSubtitle(m_canvasWidth, m_canvasHeight, subtitle, canvas);
            avsubtitle_free(&subtitle);
            if (ret < 0) return ret;
            *startUs = canvas->pts - m_startOffset;
            *endUs = *startUs + canvas->pkt_duration;
            canvas->pts = *startUs;
            return 0;
        }
        // The decoder's end of output while reading means it holds a subtitle back until the
        // next one shows when it ends: read on. Only the file's end drains it.
        if (got == AVERROR_EOF && m_drainSent) m_ended = true;
        else if (got != AVERROR_EOF && got != AVERROR(EAGAIN)) return got;
    }
    return AVERROR_EOF;
}

int RenderBitmapSubtitle(int width, int height, const AVSubtitle& subtitle, AVFrame* canvas) {
    if (!canvas) return AVERROR(EINVAL);
    // Drops the previous picture, so one canvas can serve for call after call.
    av_frame_unref(canvas);
    canvas->width = width;
    canvas->height = height;
    canvas->format = AV_PIX_FMT_BGRA;
    int ret = av_frame_get_buffer(canvas, 0);
    if (ret < 0) return ret;
    // Zero is fully transparent. Rows are cleared singly because a line may be padded beyond width
    // * 4 bytes.
    for (int y = 0; y < height; ++y) std::memset(canvas->data[0] + size_t(y) * canvas->linesize[0], 0, size_t(width) * 4);
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* r = subtitle.rects[i];
        if (r->type != SUBTITLE_BITMAP) {
            av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
            continue;
        }
        // A rectangle reaching over the edge is dropped whole, not clipped: x 700 with width 50
        // ends at 750 and does not fit a canvas 720 wide.
        if (r->x < 0 || r->x + r->w > width || r->y < 0 || r->y + r->h > height) {
            av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r->x, r->y,
                   r->w, r->h, width, height);
            continue;
        }
        // The bitmap holds one palette index per pixel, and the palette 32-bit colours with alpha,
        // so each pixel is a single lookup and copy.
        const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
        for (int row = 0; row < r->h; ++row) {
            const uint8_t* index = r->data[0] + size_t(row) * r->linesize[0];
            auto* dst = reinterpret_cast<uint32_t*>(canvas->data[0] + size_t(r->y + row) * canvas->linesize[0]) + r->x;
            for (int col = 0; col < r->w; ++col) dst[col] = palette[index[col]];
        }
    }
    // pts is in microseconds, the display times are milliseconds relative to it. With pts 2000000,
    // start 100 and end 3100 the canvas gets pts 2100000 and a duration of 3000000.
    canvas->pts = subtitle.pts == AV_NOPTS_VALUE ? 0 : subtitle.pts + int64_t(subtitle.start_display_time) * 1000;
    const int64_t shownMs = subtitle.end_display_time == kOpenEndTime
                                ? kOpenEndShowUs / 1000
                                : int64_t(subtitle.end_display_time) - int64_t(subtitle.start_display_time);
    canvas->pkt_duration = shownMs * 1000;
    return 0;
}
