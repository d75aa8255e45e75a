/*
 * Runs decoded pictures through an FFmpeg filter graph and evens out their timing for the encoder.
 * Init takes sizes, formats and time bases from both codec contexts, and ConfigureFilter builds
 * the graph from them and the parameters. SendFrameConvert feeds pictures in and rebuilds the
 * graph when their properties change. GetFrameConvert has to be called until it reports
 * AVERROR(EAGAIN), as one input can yield several outputs. It compares m_held, the picture to
 * repeat, with m_next, the one waiting, to find gaps. Reset closes the input so that the rest can
 * be drained.
 */
#include "MCImageConvertBase.h"

#include <algorithm>
#include <cmath>
#include <new>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

#include "MCVideoFilterPlus.h"

namespace {

constexpr const char* kMakerOut = "makerout";
// The most the aspect-kept picture falls short of the frame by rounding its size to even.
constexpr int kEvenSlack = 2;

// Compares the parts, not the value: 2/2 and 1/1 count as different.
bool SameRational(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so replacing "[a]" by "[a]" ends instead of
    // looping. `from` must not be empty; the labels passed here have at least their brackets.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

MCImageConvertBase::MCImageConvertBase() = default;

MCImageConvertBase::MCImageConvertBase(const ConverterParams& params) : m_params(params) {}

MCImageConvertBase::~MCImageConvertBase() = default;

int MCImageConvertBase::Init(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t start) {
    if (!decoder || !encoder) {
        SetEngineError(error, AVERROR(EINVAL), "MCImageConvertBase::Init");
        return AVERROR(EINVAL);
    }
    if (m_held) {
        if (m_held->pts != AV_NOPTS_VALUE && m_inputTimeBase.num > 0 && decoder->pkt_timebase.num > 0)
            m_held->pts = av_rescale_q(m_held->pts, m_inputTimeBase, decoder->pkt_timebase);
        if (start != -1) {
            m_held->pts = start;
            m_next->pts = start;
        }
    }
    m_filter.reset();
    m_inputHeight = decoder->height;
    m_inputWidth = decoder->width;
    // Only a first guess when the decoder does not know its format yet: SendFrameConvert rebuilds
    // the graph if the first picture differs.
    m_inputFormat = decoder->pix_fmt == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : decoder->pix_fmt;
    m_outputHeight = encoder->height;
    m_outputWidth = encoder->width;
    m_outputFormat = encoder->pix_fmt;
    m_inputFrameRate = decoder->framerate;
    m_inputTimeBase = decoder->pkt_timebase;
    m_outputFrameRate = encoder->framerate;
    m_outputTimeBase = encoder->time_base;
    m_inputAspect = decoder->sample_aspect_ratio;
    // Allocated once: a second Init goes on with the frames, and any picture in them, from before.
    if (!m_held) m_held.reset(av_frame_alloc());
    if (!m_next) m_next.reset(av_frame_alloc());
    if (!m_held || !m_next) {
        SetEngineError(error, AVERROR(ENOMEM), "MCImageConvertBase::Init");
        return AVERROR(ENOMEM);
    }
    return ConfigureFilter();
}

// The out parameters are written only on success; on failure the graph is freed here along with
// the filters made in it.
int MCImageConvertBase::CreateBufferGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) {
    AVFilterGraph* g = avfilter_graph_alloc();
    if (!g) return AVERROR(ENOMEM);
    char args[512];
    // For example "video_size=1920x1080:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1" for YUV
    // 4:2:0. An unknown frame rate is left out below rather than passed as 0.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", m_inputWidth,
                  m_inputHeight, m_inputFormat, m_inputTimeBase.num, m_inputTimeBase.den, m_inputAspect.num,
                  m_inputAspect.den);
    if (m_inputFrameRate.num != 0 && m_inputFrameRate.den != 0)
        av_strlcatf(args, sizeof args, ":frame_rate=%d/%d", m_inputFrameRate.num, m_inputFrameRate.den);
    m_sourceArgs = args;
    // The graph frees this string itself, so it needs a copy from FFmpeg's allocator and not the
    // literal.
    if (m_params.gifPaletteMode) g->scale_sws_opts = av_strdup("flags=bilinear");
    AVFilterContext* src = nullptr;
    AVFilterContext* snk = nullptr;
    int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "bufferh", args, nullptr, g);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&snk, avfilter_get_by_name("buffersink"), "buffersinkh", nullptr, nullptr, g);
    if (ret >= 0) {
        // The graph converts to the encoder's format.
        const AVPixelFormat format = AVPixelFormat(m_outputFormat);
        // The option takes a list of formats; the size of one element makes it a list of one.
        ret = av_opt_set_bin(snk, "pix_fmts", reinterpret_cast<const uint8_t*>(&format), sizeof format,
                             AV_OPT_SEARCH_CHILDREN);
    }
    if (ret < 0) {
        avfilter_graph_free(&g);
        return ret;
    }
    *graph = g;
    *source = src;
    *sink = snk;
    return 0;
}

// Replaces the whole graph. The order is fixed: create source and sink, set the starting point of
// the chain, let BuildChain add the filters, then have ConfigureGraph finish it. The first step
// that fails skips the rest, and its code is recorded here once for all callers.
int MCImageConvertBase::ConfigureFilter() {
    m_filter.reset(new (std::nothrow) MCVideoFilterPlus());
    int ret = 0;
    if (!m_filter) {
        ret = AVERROR(ENOMEM);
    } else {
        m_filter->graphInit = this;
        ret = CreateBufferGraph(&m_filter->graph, &m_filter->source, &m_filter->sink);
    }
    if (ret == 0) {
        // BuildChain starts from these values: AddLogos and AddScaleAndPad read width and height
        // from the filter, not from the input members.
        m_filter->currentInput = m_filter->source;
        m_filter->width = m_inputWidth;
        m_filter->height = m_inputHeight;
        m_filter->timeBase = m_inputTimeBase;
        ret = BuildChain(*m_filter);
    }
    if (ret == 0 && m_filter->ConfigureGraph() == nullptr) ret = AVERROR_UNKNOWN;
    if (ret != 0) SetEngineError(error, ret, "MCImageConvertBase::ConfigureFilter");
    return ret;
}

// Adds the filters in the order pictures pass them; a step whose parameters are neutral is left
// out. Moving a step changes the result: the crop, for example, cuts the picture after it was
// rotated.
int MCImageConvertBase::BuildChain(MCVideoFilterPlus& filter) {
    const FilterParams& p = m_params.filter;
    if (m_interlaced) filter.AddYadif();
    // Comes before the rotation, so this text turns with the picture, while the subtitle file
    // added after the rotation does not.
    if (!m_params.burnInSource.empty()) {
        const int ret = filter.AddSubtitle(m_params.burnInSource, m_inputWidth, m_inputHeight, m_inputAspect,
                                           m_params.burnInOffsetUs);
        if (ret != 0) return ret;
    }
    if (p.colorBalanceRed != 0 || p.colorBalanceGreen != 0 || p.colorBalanceBlue != 0)
        filter.AddColorBalance(p.colorBalanceRed, p.colorBalanceGreen, p.colorBalanceBlue);
    if (p.contrast != 1 || p.brightness != 0 || p.saturation != 1) filter.AddEq(p.contrast, p.brightness, p.saturation);
    // The two angles add up and can cancel out: 90 and -90 give 0 and no filter.
    const int rotation = p.rotation + m_params.sourceRotation;
    if (rotation != 0) filter.AddRotate(rotation);
    if (!p.subtitleFile.empty()) {
        const int ret = filter.AddSubtitle(p.subtitleFile, m_inputWidth, m_inputHeight, m_inputAspect);
        if (ret != 0) return ret;
    }
    if (p.cropX != -1) filter.AddCrop(p.cropWidth, p.cropHeight, p.cropX, p.cropY);
    if (p.speed != 1) filter.AddSetPts(p.speed);
    if (!p.customFilter.values.empty()) {
        // A template that does not fit adds nothing; the missing label then fails the graph.
        ExpandCustomFilter(filter.labelBalance, filter.graphText, {filter.currentLabel}, p.customFilter, {kMakerOut});
        // The following steps read from the template's output.
        filter.currentLabel = kMakerOut;
    }
    if (p.logoEnabled) AddLogos(filter);
    AddScaleAndPad(filter);
    // Comes last, so that the palette step works on pixels of the final size.
    if (m_params.gifPaletteMode) filter.AddPalette(!p.paletteFile.empty(), p.paletteFile);
    return 0;
}

void MCImageConvertBase::AddLogos(MCVideoFilterPlus& filter) {
    const FilterParams& p = m_params.filter;
    const int w = filter.width, h = filter.height;
    // A size without width or height is no size: it would divide by zero.
    const bool known = p.logoSizeKnown != 0 && p.logoWidth > 0 && p.logoHeight > 0;
    if (!known) {
        const int logoHeight = int(h * 0.1);
        filter.AddLogo(p.logoFile, logoHeight, "overlay_h/10:overlay_h/10");
        filter.AddLogo(p.logoFile, logoHeight, "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10");
        return;
    }
    int logoHeight = h / 10;
    // The logo gets a tenth of the frame height if its width then fits. In 1920x1080 a 400x100
    // logo becomes 108 high and 432 wide, and 432 + 10 fits.
    if (int64_t(p.logoWidth) * logoHeight / p.logoHeight + h / 100 <= w) {
        filter.AddLogo(p.logoFile, logoHeight, "overlay_h/10:overlay_h/10");
        filter.AddLogo(p.logoFile, logoHeight, "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10");
    } else {
        // Too wide, so the width is set to 30% of the frame instead. In a frame 400 wide and 1000
        // high, a 500x100 logo would be 500 wide at height 100; it becomes 120 wide and 24 high.
        // The margins then follow the logo's width.
        logoHeight = int(int64_t(w * 3 / 10) * p.logoHeight / p.logoWidth);
        filter.AddLogo(p.logoFile, logoHeight, "overlay_w/10:overlay_w/10");
        filter.AddLogo(p.logoFile, logoHeight, "main_w-overlay_w-overlay_w/10:main_h-overlay_h-overlay_w/10");
    }
    filter.AddLogo(p.logoFile, logoHeight, "(main_w-overlay_w)/2:(main_h-overlay_h)/2");
}

void MCImageConvertBase::AddScaleAndPad(MCVideoFilterPlus& filter) {
    const int w0 = filter.width, h0 = filter.height;
    const int tw = m_outputWidth, th = m_outputHeight;
    const AVRational sar = m_inputAspect;
    if (w0 == tw && h0 == th && (sar.num == 0 || sar.num == 1 || sar.den == 1)) return;
    // True when each side is equal or one pixel smaller, as with 853x480 going to 852x480.
    if ((tw != w0 || th != h0) && tw <= w0 && tw + 1 >= w0 && th <= h0 && th + 1 >= h0) {
        // An odd size made even: the last column or row goes, the rest stays as it was.
        filter.AddCrop(tw, th, 0, 0);
        return;
    }
    if (!m_params.filter.keepAspect) {
        filter.AddScale(tw, th);
        return;
    }
    AVRational s = sar;
    // An unknown or negative pixel aspect counts as square.
    if (s.num == 0 || (s.num < 0) != (s.den < 0)) s = AVRational{1, 1};
    // The shape as displayed: 720x576 with pixel aspect 16/15 gives 4/3.
    const AVRational d = av_mul_q(s, AVRational{w0, h0});
    // Fits the height first: 4/3 into 1280x720 gives 960x720, padded by 160 on each side. If that
    // is too wide, the width is fitted instead: 16/9 into 1280x1024 gives 1820, so 1280x720 is
    // used, with 152 above and below. Clearing the lowest bit rounds down to even.
    int w = int(av_rescale(th, d.num, d.den)) & ~1;
    int h = th;
    if (w > tw) {
        w = tw;
        h = int(av_rescale(tw, d.den, d.num)) & ~1;
    }
    // For example 1920x1080 into 854x480: the width comes to 853, then 852 when made even, 2 short
    // of the frame.
    if ((w != tw || h != th) && tw - w <= kEvenSlack && th - h <= kEvenSlack) {
        // Margins this thin only come from rounding to even: a black line would show, a stretch
        // by a pixel or two does not.
        filter.AddScale(tw, th);
        return;
    }
    // An extremely flat or narrow picture can round down to 0, which FFmpeg's scale filter reads
    // as the input size.
    filter.AddScale(std::max(w, 1), std::max(h, 1));
    filter.AddPad(tw, th, (tw - w) / 2, (th - h) / 2);
}

int MCImageConvertBase::SendFrameConvert(AVFrame* frame) {
    if (!frame) return AVERROR(EINVAL);
    if (frame->pts == AV_NOPTS_VALUE) {
        av_frame_unref(frame);
        return AVERROR(EAGAIN);
    }
    const bool interlaced = frame->interlaced_frame != 0;
    // Init does not set m_interlaced and it starts as false, so the first interlaced picture leads
    // to a rebuild that adds the deinterlacer.
    if (frame->data[0] &&
        (frame->width != m_inputWidth || frame->height != m_inputHeight || frame->format != m_inputFormat ||
         interlaced != m_interlaced || !SameRational(frame->sample_aspect_ratio, m_inputAspect))) {
        // Stored before the rebuild, which reads these members. After a failed rebuild a picture
        // of the same kind therefore starts no new attempt and is refused below while no graph is
        // configured.
        m_inputWidth = frame->width;
        m_inputHeight = frame->height;
        m_inputFormat = frame->format;
        m_interlaced = interlaced;
        m_inputAspect = frame->sample_aspect_ratio;
        const int ret = ConfigureFilter();
        if (ret != 0) {
            av_frame_unref(frame);
            return ret;
        }
    }
    if (!m_filter || !m_filter->configured) {
        av_frame_unref(frame);
        return AVERROR(EINVAL);
    }
    const int ret = m_filter->SendFrame(frame);
    // AVERROR(EAGAIN) and AVERROR_EOF are passed on but not recorded as errors.
    if (ret != 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        SetEngineError(error, ret, "MCImageConvertBase::SendFrameConvert");
    return ret;
}

// Number of the output frame nearest to a time: at 25 fps on a 1/1000 time base, 40 gives 1 and 90
// (2.25) gives 2.
int64_t MCImageConvertBase::Slot(int64_t pts) const {
    return std::llrint(double(pts) * av_q2d(m_outputTimeBase) * av_q2d(m_outputFrameRate));
}

// Each call hands out at most one picture. The loop runs again only after m_next was filled from
// the graph, and then decides between passing it on and repeating m_held. At 25 fps on a 1/1000
// time base, with 40 held and 160 waiting (slots 1 and 4), three calls give the old picture at 80
// and 120, then the new one at 160.
int MCImageConvertBase::GetFrameConvert(AVFrame* out) {
    if (!m_held || !m_next || !m_filter) return AVERROR(EINVAL);
    for (;;) {
        av_frame_unref(out);
        if (!m_held->data[0] && m_next->data[0]) {
            // The grid starts at 0, or at the first frame when the times were not moved there:
            // otherwise a source starting at 10 h would repeat its first picture for 10 h.
            int64_t pts = m_held->pts;
            if (pts == AV_NOPTS_VALUE) pts = m_params.keepsSourceTimes ? m_next->pts : 0;
            int ret = av_frame_ref(m_held.get(), m_next.get());
            // av_frame_ref also copies the pts of m_next, so the start time is put back
            // afterwards.
            m_held->pts = pts;
            if (ret < 0) {
                SetEngineError(error, ret, "MCImageConvertBase::GetFrameConvert");
                return ret;
            }
        }
        if (m_held->data[0] && m_next->data[0]) {
            const int64_t a = Slot(m_held->pts);
            const int64_t b = Slot(m_next->pts);
            // Also true for two pictures in the same slot or running backwards: neither is
            // dropped, and the new one goes out with its own time.
            if (b - a <= 1) {
                int ret = av_frame_ref(out, m_next.get());
                // av_frame_move_ref does not release what the target holds, so that is done first.
                // The move empties m_next, which makes the next call fetch from the graph.
                av_frame_unref(m_held.get());
                av_frame_move_ref(m_held.get(), m_next.get());
                if (ret < 0) SetEngineError(error, ret, "MCImageConvertBase::GetFrameConvert");
                return ret;
            }
            // The picture before the gap is repeated at the next slot; the new frame waits.
            m_held->pts = av_rescale_q(a + 1, av_inv_q(m_outputFrameRate), m_outputTimeBase);
            const int ret = av_frame_ref(out, m_held.get());
            if (ret < 0) SetEngineError(error, ret, "MCImageConvertBase::GetFrameConvert");
            return ret;
        }
        const int ret = av_buffersink_get_frame_flags(m_filter->sink, m_next.get(), 0);
        if (ret < 0 || !m_next->data[0]) {
            if (ret != 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                SetEngineError(error, ret, "MCImageConvertBase::GetFrameConvert");
            return ret;
        }
        // Without a time of its own the picture shares the held one's slot and goes out at once.
        if (m_next->pts == AV_NOPTS_VALUE)
            m_next->pts = m_held->pts;
        else
            m_next->pts = av_rescale_q(m_next->pts, av_buffersink_get_time_base(m_filter->sink), m_outputTimeBase);
    }
}

int MCImageConvertBase::Reset() {
    if (!m_filter || !m_filter->configured) return 0;
    const int ret = m_filter->SendEndOfInput();
    if (ret < 0 && ret != AVERROR_EOF) SetEngineError(error, ret, "MCImageConvertBase::Reset");
    // AVERROR_EOF only says that the input was closed already, so it counts as success.
    return ret == AVERROR_EOF ? 0 : ret;
}

// Labels are matched by position. "[in]hflip[out]" with input "a" and output "makerout" appends
// "[a]hflip[makerout]". An input adds 1 to its label's balance and an output takes 1 off, so a
// label made once and used once comes to 0.
bool ExpandCustomFilter(std::map<std::string, int>& balance, std::string& graphText,
                        const std::vector<std::string>& inputs, const CustomFilterTemplate& custom,
                        const std::vector<std::string>& outputs) {
    if (custom.inputLabels.size() != inputs.size() || custom.outputLabels.size() != outputs.size() ||
        custom.text.empty())
        return false;
    std::string text = custom.text;
    for (size_t i = 0; i < inputs.size(); ++i) {
        text = ReplaceAll(text, "[" + custom.inputLabels[i] + "]", "[" + inputs[i] + "]");
        ++balance[inputs[i]];
    }
    for (size_t j = 0; j < outputs.size(); ++j) {
        text = ReplaceAll(text, "[" + custom.outputLabels[j] + "]", "[" + outputs[j] + "]");
        --balance[outputs[j]];
    }
    graphText += text;
    return true;
}
