#pragma once
// The libavfilter graph of the frame converter with its burned-in subtitles: owns the graph,
// its buffer source and sink, the frame size and time base the chain has reached, and the
// subtitle sources linked straight at the graph's input. Frames enter through SendFrame.
// Owned by the frame converter; runs on the state machine's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
}

class SubtitleSource;

// Creates the graph with its buffer source and sink; the frame converter implements it.
class IVideoFilterInit {
public:
    virtual ~IVideoFilterInit() = default;
    virtual int CreateBufferGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) = 0;
};

class MCVideoFilter {
public:
    MCVideoFilter();
    virtual ~MCVideoFilter();
    MCVideoFilter(const MCVideoFilter&) = delete;
    MCVideoFilter& operator=(const MCVideoFilter&) = delete;

    // Burns the file's subtitles in at the current input: text through libavfilter's
    // "subtitles", bitmaps as canvases overlaid on the picture. `width`, `height` and `sar` are
    // the decoded frames'. `offsetUs` is how far the frames were moved back from the file's own
    // times (a source that starts late, its times repaired to start at 0). 0 (also without a
    // graph) or an FFmpeg error code.
    int AddSubtitle(const std::string& path, int width, int height, AVRational sar, int64_t offsetUs = 0);
    // Pushes one decoded frame (with a pts) and the subtitle canvases due up to its time; the
    // frame's references pass to the graph. 0 or an error code.
    int SendFrame(AVFrame* frame);
    // Ends the stream of every buffer source, so the graph gives out what it still holds.
    int SendEndOfInput();
    // Subtitle canvases pushed so far, over all bitmap subtitle files.
    size_t CanvasPushes() const { return m_canvasPushes; }

    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int width = 0;
    int height = 0;
    AVRational timeBase{1, 90000};
    bool configured = false;
    IVideoFilterInit* graphInit = nullptr;  // not owned
    AVFilterGraph* graph = nullptr;
    AVFilterContext* currentInput = nullptr;

private:
    // One bitmap subtitle file and the canvases pushed for it.
    struct BitmapSubtitle {
        AVFilterContext* bufferSource = nullptr;
        std::unique_ptr<SubtitleSource> source;
        AVFrame* canvas = nullptr;  // the subtitle picture of [start, end)
        AVFrame* clear = nullptr;   // a transparent canvas for the time between subtitles
        int64_t start = 0;
        int64_t end = 0;            // start == end: no subtitle decoded yet
        int64_t nextDue = -1;       // µs; end of the last pushed canvas, -1 before the first
        bool ended = false;         // the file has no further subtitle
    };

    int AddTextSubtitle(const std::string& path, int64_t offsetUs);
    int AddSetPts(const std::string& name, const std::string& expression);
    int AddBitmapSubtitle(std::unique_ptr<SubtitleSource> source);
    int PushDue(BitmapSubtitle& subtitle, int64_t now);

    std::vector<BitmapSubtitle> m_bitmaps;
    int m_subtitleCounter = 0;
    size_t m_canvasPushes = 0;
};
