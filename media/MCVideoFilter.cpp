/*
 * Burns subtitle files into the video by adding filters to an existing libavfilter graph, then
 * feeds that graph. Adding a file links its filters after currentInput and moves currentInput on,
 * so files stack in the order they were added. Text goes to libavfilter's own filter, while each
 * bitmap file gets an extra buffer source that needs pictures for as long as the video runs.
 * SendFrame therefore pushes the video frame first and then lets PushDue bring the bitmap sources
 * up to its time.
 */
#include "MCVideoFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include "LocalFileUrl.h"
#include "SubtitleSource.h"

namespace {

constexpr int64_t kMaxCanvasUs = 1000000;  // a canvas is pushed for at most a second at a time

std::string Name(const char* prefix, int counter) { return prefix + std::to_string(counter); }

}  // namespace

MCVideoFilter::MCVideoFilter() = default;

MCVideoFilter::~MCVideoFilter() {
    avfilter_graph_free(&graph);
    for (BitmapSubtitle& b : m_bitmaps) {
        b.source.reset();
        av_frame_free(&b.canvas);
        av_frame_free(&b.clear);
    }
}

int MCVideoFilter::AddSubtitle(const std::string& path, int frameWidth, int frameHeight, AVRational sar,
                               int64_t offsetUs) {
    if (!graph) return 0;
    auto source = std::make_unique<SubtitleSource>();
    int ret = source->Open(path);
    if (ret != 0) return ret;
    // The source was opened only to learn the kind of subtitle. For text it is dropped on return
    // and the filter is given the path instead.
    if (!source->IsBitmap()) return AddTextSubtitle(path, offsetUs);
    ret = source->OpenDecoder(frameWidth, frameHeight, sar);
    if (ret != 0) return ret;
    return AddBitmapSubtitle(std::move(source));
}

int MCVideoFilter::AddSetPts(const std::string& name, const std::string& expression) {
    AVFilterContext* filter = nullptr;
    int ret = avfilter_graph_create_filter(&filter, avfilter_get_by_name("setpts"), name.c_str(), expression.c_str(),
                                           nullptr, graph);
    if (ret >= 0) ret = avfilter_link(currentInput, 0, filter, 0);
    if (ret < 0) return ret;
    currentInput = filter;
    return 0;
}

int MCVideoFilter::AddTextSubtitle(const std::string& path, int64_t offsetUs) {
    const int counter = m_subtitleCounter++;
    // The filter reads the file's own times: frames moved back to 0 are moved to them and back.
    char shift[64];
    // TB is the length of a tick in seconds, so seconds divided by TB give ticks: an offset of
    // 1500000 becomes 1.500000/TB, which is 135000 ticks at a time base of 1/90000.
    std::snprintf(shift, sizeof shift, "%.6f/TB", double(offsetUs) / 1000000.0);
    if (offsetUs != 0) {
        const int ret = AddSetPts(Name("subtitleshift", counter), std::string("PTS+") + shift);
        if (ret < 0) return ret;
    }
    const std::string name = Name("subtitles", counter);
    AVFilterContext* filter = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("subtitles"), name.c_str());
    if (!filter) return AVERROR_FILTER_NOT_FOUND;
    // The name is set as the option's value, never parsed: any character reaches the filter.
    int ret = av_opt_set(filter, "filename", LocalFileUrl(path).c_str(), AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0) ret = avfilter_init_str(filter, nullptr);
    if (ret >= 0) ret = avfilter_link(currentInput, 0, filter, 0);
    if (ret < 0) return ret;
    currentInput = filter;
    if (offsetUs != 0) return AddSetPts(Name("subtitleunshift", counter), std::string("PTS-") + shift);
    return 0;
}

int MCVideoFilter::AddBitmapSubtitle(std::unique_ptr<SubtitleSource> source) {
    BitmapSubtitle b;
    const int counter = m_subtitleCounter;
    char args[256];
    // The 1/1000000 time base lets PushDue write its microsecond values straight into pts and
    // pkt_duration. A pixel aspect of 0/1 means unknown.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  source->CanvasWidth(), source->CanvasHeight(), int(AV_PIX_FMT_BGRA), 1, 1000000, 0, 1);
    AVFilterContext* scale = nullptr;
    AVFilterContext* overlay = nullptr;
    char size[64];
    // Canvases have the subtitle's own size and are scaled to the size the chain has reached, so
    // the overlay can sit at 0:0.
    std::snprintf(size, sizeof size, "%d:%d", width, height);
    int ret = avfilter_graph_create_filter(&b.bufferSource, avfilter_get_by_name("buffer"),
                                           Name("in", counter).c_str(), args, nullptr, graph);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), Name("scale", counter).c_str(),
                                           size, nullptr, graph);
    if (ret >= 0) ret = avfilter_link(b.bufferSource, 0, scale, 0);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&overlay, avfilter_get_by_name("overlay"),
                                           Name("overlay", counter).c_str(), "0:0", nullptr, graph);
    if (ret >= 0) {
        b.canvas = av_frame_alloc();
        b.clear = av_frame_alloc();
        if (!b.canvas || !b.clear) ret = AVERROR(ENOMEM);
    }
    if (ret >= 0) {
        AVSubtitle nothing{};
        ret = RenderBitmapSubtitle(source->CanvasWidth(), source->CanvasHeight(), nothing, b.clear);
    }
    if (ret >= 0) ret = avfilter_link(scale, 0, overlay, 1);
    if (ret >= 0) ret = avfilter_link(currentInput, 0, overlay, 0);
    if (ret < 0) {
        av_frame_free(&b.canvas);
        av_frame_free(&b.clear);
        return ret;
    }
    b.source = std::move(source);
    currentInput = overlay;
    ++m_subtitleCounter;
    m_bitmaps.push_back(std::move(b));
    return 0;
}

int MCVideoFilter::SendFrame(AVFrame* frame) {
    // The time is read first because a push without flags moves the frame's references into the
    // graph and resets the frame.
    const int64_t now = av_rescale_q(frame->pts, timeBase, AVRational{1, 1000000});
    int ret = av_buffersrc_add_frame_flags(source, frame, 0);
    if (ret < 0) return ret;
    int result = 0;
    for (BitmapSubtitle& b : m_bitmaps) {
        ret = PushDue(b, now);
        if (ret < 0) result = ret;
    }
    return result;
}

// Pushes canvases from the last one's end until one covers `now`: the subtitle picture inside
// a subtitle's interval, the transparent canvas outside, each piece at most a second long.
int MCVideoFilter::PushDue(BitmapSubtitle& b, int64_t now) {
    if (b.nextDue > now) return 0;
    // The first canvas starts at 0, or at the frame's time if that is negative, so the canvases
    // begin no later than the video.
    int64_t at = b.nextDue == -1 ? std::min<int64_t>(now, 0) : b.nextDue;
    while (at <= now) {
        // The next subtitle that has not ended by `at`.
        while (!b.ended && b.end <= at) {
            const int ret = b.source->Next(b.canvas, &b.start, &b.end);
            if (ret == AVERROR_EOF) {
                b.ended = true;
            } else if (ret < 0) {
                return ret;
            }
        }
        const bool showing = !b.ended && b.start <= at && at < b.end;
        // With one subtitle from 1.5 s to 4 s, the pieces are clear for 0 to 1 and 1 to 1.5, then
        // show the picture for 1.5 to 2.5, 2.5 to 3.5 and 3.5 to 4.
        int64_t until = at + kMaxCanvasUs;
        if (showing) until = std::min(until, b.end);
        else if (!b.ended && b.start > at) until = std::min(until, b.start);
        AVFrame* piece = av_frame_alloc();
        if (!piece) return AVERROR(ENOMEM);
        // A push consumes the reference it is given, so each piece gets a new one and the stored
        // canvas stays usable for the next.
        int ret = av_frame_ref(piece, showing ? b.canvas : b.clear);
        if (ret >= 0) {
            piece->pts = at;
            piece->pkt_duration = until - at;
            ret = av_buffersrc_add_frame_flags(b.bufferSource, piece, 0);
        }
        av_frame_free(&piece);
        if (ret < 0) return ret;
        ++m_canvasPushes;
        at = until;
        // Saved after each piece, so after a later failure the next frame resumes here and pushes
        // nothing twice.
        b.nextDue = until;
    }
    return 0;
}

int MCVideoFilter::SendEndOfInput() {
    int result = source ? av_buffersrc_add_frame_flags(source, nullptr, 0) : 0;
    for (BitmapSubtitle& b : m_bitmaps) {
        // Each overlay reads two inputs, so the canvas streams have to end as well as the video
        // for the last frames to come out.
        const int ret = av_buffersrc_add_frame_flags(b.bufferSource, nullptr, 0);
        if (ret < 0) result = ret;
    }
    return result;
}
