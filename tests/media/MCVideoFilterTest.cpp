/*
 * Burns subtitle files into flat grey pictures through the whole converter and looks at the pixels
 * that come out. BurnIn owns both codec contexts and the converter; after Init, pictures are sent
 * one by one, finished ones are collected after each send, and Reset followed by Take brings out
 * the rest. Since the input is plain, a luma value far from grey shows that something was drawn.
 * Other tests read the filter's canvas count or the file name held by the configured graph.
 */
#include "MCVideoFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "AvPointers.h"
#include "EncoderTestSupport.h"
#include "FrameTestSupport.h"
#include "MCImageConvertBase.h"
#include "MCVideoFilterPlus.h"
#include "MediaFixtures.h"
#include "TestOutput.h"

namespace {

using av_pointers::FramePtr;
using encoder_test::ContextPtr;
using media_fixtures::MediaFixture;

constexpr uint8_t kGrey = 60;

// A converter from 320 × 240 pictures (time base 1 ms) to a 25 fps encoder of the same size.
struct BurnIn {
    // Members are destroyed in reverse order, so the converter goes before the contexts that Init
    // was given.
    ContextPtr decoder;
    ContextPtr encoder;
    MCImageConvertBase converter;
    std::vector<FramePtr> out;

    // Params is static because it runs here, before the members exist.
    explicit BurnIn(const std::string& subtitleFile) : converter(Params(subtitleFile)) {
        decoder.reset(avcodec_alloc_context3(nullptr));
        decoder->width = 320;
        decoder->height = 240;
        decoder->pix_fmt = AV_PIX_FMT_YUV420P;
        decoder->pkt_timebase = AVRational{1, 1000};
        decoder->framerate = AVRational{25, 1};
        decoder->sample_aspect_ratio = AVRational{1, 1};
        encoder = encoder_test::NewVideoContext("mpeg4", 320, 240, AV_PIX_FMT_YUV420P, AVRational{1, 25});
        encoder->framerate = AVRational{25, 1};
        EXPECT_EQ(avcodec_open2(encoder.get(), encoder->codec, nullptr), 0);
    }
    static ConverterParams Params(const std::string& file) {
        ConverterParams p;
        p.filter.subtitleFile = file;
        return p;
    }
    int Init() { return converter.Init(decoder.get(), encoder.get(), -1); }
    void Send(int64_t ms) {
        FramePtr f = frame_test::FlatPicture(320, 240, ms, kGrey);
        EXPECT_EQ(converter.SendFrameConvert(f.get()), 0) << converter.error.message;
        Take();
    }
    // Stops at the first nonzero result, whatever its reason, and needs a new frame each round
    // because the last one was moved into the list.
    void Take() {
        for (;;) {
            FramePtr f(av_frame_alloc());
            if (converter.GetFrameConvert(f.get()) != 0) return;
            out.push_back(std::move(f));
        }
    }
    const MCVideoFilter* Filter() const { return converter.Filter(); }
};

// True when a luma pixel of the rows and columns differs from the plain grey.
bool Changed(const AVFrame* f, int top, int bottom, int left = 0, int right = 320) {
    // Ends are exclusive. With grey at 60, a luma from 20 to 100 still counts as plain.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (std::abs(int(f->data[0][y * f->linesize[0] + x]) - kGrey) > 40) return true;
    return false;
}

// The picture as a PNG for people to look at.
void SavePng(const AVFrame* f, const std::string& name, const std::filesystem::path& scratch) {
    const auto raw = scratch / (name + ".yuv");
    {
        // Rows are written one at a time because linesize may be wider than the picture; the block
        // closes the file before ffmpeg reads it.
        std::ofstream out(raw, std::ios::binary);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? f->width : f->width / 2;
            const int h = p == 0 ? f->height : f->height / 2;
            for (int y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]), w);
        }
    }
    EXPECT_TRUE(media_fixtures::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "320x240", "-i", raw.string(),
                                           "-frames:v", "1", testing_support::TestOutputPath(name + ".png").string()}));
}

class MCVideoFilterTest : public MediaFixture {};

}  // namespace

TEST_F(MCVideoFilterTest, BurnedSubtitlesShowDuringTheirCueOnly) {
    const auto srtClip = PathIn("bob's: 字幕.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(srtClip, {{1000, 2000, "字幕 Hello"}}));
    auto srt = srtClip;
    srt += ".srt";
    const auto dvd = PathIn("bob's: dvd.mkv");
    ASSERT_TRUE(media_fixtures::MakeDvdSubtitleFile(dvd, {{1000, 2000, 40, 180, 240, 40}}, 320, 240));
    const auto dvdLarge = PathIn("drawn for 720x480.mkv");
    // Drawn for 720 × 480, this box scales to the same place as the one above: 90 × 320/720 = 40,
    // 360 × 240/480 = 180, 540 × 320/720 = 240 and 80 × 240/480 = 40.
    ASSERT_TRUE(media_fixtures::MakeDvdSubtitleFile(dvdLarge, {{1000, 2000, 90, 360, 540, 80}}, 720, 480));
    const struct {
        const char* name;
        std::filesystem::path file;
    } kCases[] = {
        {"burn_in_text_srt", srt},
        {"burn_in_dvd", dvd},
        {"burn_in_dvd_720x480", dvdLarge},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BurnIn b(c.file.string());
        ASSERT_EQ(b.Init(), 0) << b.converter.error.message;
        // One picture per 40 ms from 0 to 3000 gives 3000/40 + 1 = 76.
        for (int64_t ms = 0; ms <= 3000; ms += 40) b.Send(ms);
        EXPECT_EQ(b.converter.Reset(), 0);
        b.Take();
        ASSERT_EQ(b.out.size(), 76u);
        for (const FramePtr& f : b.out) {
            const int64_t ms = f->pts * 40;
            SCOPED_TRACE(ms);
            EXPECT_FALSE(Changed(f.get(), 0, 120));
            // The lower half goes unchecked at 1000 and 2000 ms, which leaves the cue's edges one
            // picture of play.
            if (ms >= 1040 && ms <= 1960) { EXPECT_TRUE(Changed(f.get(), 150, 240)); }
            if (ms <= 960 || ms >= 2040) { EXPECT_FALSE(Changed(f.get(), 0, 240)); }
        }
        if (std::string(c.name) != "burn_in_text_srt") {
            // The box lands where it was drawn, scaled from the stream's own size.
            const AVFrame* mid = b.out[38].get();
            // Picture 38 is at 1520 ms, in mid-cue. The box covers rows 180 to 220 and columns 40
            // to 280; the checks stay 5 pixels off its edges, so soft borders don't matter.
            EXPECT_TRUE(Changed(mid, 185, 215, 45, 275));
            EXPECT_FALSE(Changed(mid, 150, 175));
            EXPECT_FALSE(Changed(mid, 225, 240));
        }
        SavePng(b.out[38].get(), c.name, Dir());
    }
}

TEST_F(MCVideoFilterTest, LongSubtitleGoesInSecondLongCanvasesThenClearedOnes) {
    const auto dvd = PathIn("long.mkv");
    ASSERT_TRUE(media_fixtures::MakeDvdSubtitleFile(dvd, {{0, 5000, 40, 180, 240, 40}}, 320, 240));
    BurnIn b(dvd.string());
    ASSERT_EQ(b.Init(), 0) << b.converter.error.message;
    // One picture at 4.5 s already needs the canvases for seconds 0 to 4, hence five: the count
    // follows time, not pictures sent.
    b.Send(4500);
    EXPECT_EQ(b.Filter()->CanvasPushes(), 5u);
    b.Send(4540);
    EXPECT_EQ(b.Filter()->CanvasPushes(), 5u);
    b.Send(5000);
    EXPECT_EQ(b.Filter()->CanvasPushes(), 6u);  // cleared after the end
    // Seconds 5 to 9 take one cleared canvas each, 5 + 5 = 10; the first of them came with the
    // picture at 5000 ms.
    b.Send(9000);
    EXPECT_EQ(b.Filter()->CanvasPushes(), 10u);
    b.converter.Reset();
    b.Take();
    ASSERT_FALSE(b.out.empty());
    EXPECT_FALSE(Changed(b.out.back().get(), 0, 240));
}

TEST_F(MCVideoFilterTest, TextSubtitleNamesReachTheFilterWhole) {
    const auto made = PathIn("cue.mkv");
    ASSERT_TRUE(media_fixtures::MakeSubtitleClip(made, {{0, 1000, "x"}}));
    auto srt = made;
    srt += ".srt";
    for (const char* name : {"a'b.srt", "c:d.srt", "e\\f.srt", "[g],h;i=j%d.srt", "字幕 文件.srt"}) {
        SCOPED_TRACE(name);
        const auto file = PathIn(name);
        std::filesystem::copy_file(srt, file);
        BurnIn b(file.string());
        ASSERT_EQ(b.Init(), 0) << b.converter.error.message;
        const AVFilterGraph* graph = b.Filter()->graph;
        int subtitles = 0;
        for (unsigned i = 0; i < graph->nb_filters; ++i) {
            if (std::string(graph->filters[i]->filter->name) != "subtitles") continue;
            ++subtitles;
            uint8_t* value = nullptr;
            // The option holds the name after parsing, as a copy that the caller frees.
            ASSERT_GE(av_opt_get(graph->filters[i]->priv, "filename", 0, &value), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(value)), file.string());
            av_free(value);
        }
        EXPECT_EQ(subtitles, 1);
    }
}

TEST_F(MCVideoFilterTest, UnreadableSubtitleFileFailsTheConfiguration) {
    const auto file = PathIn("not subtitles.mkv");
    // The temporary stream closes the file at the end of this statement, before Init opens it.
    std::ofstream(file) << "plain text, no media";
    BurnIn b(file.string());
    EXPECT_LT(b.Init(), 0);
    EXPECT_EQ(b.converter.error.function, "MCImageConvertBase::ConfigureFilter");
    EXPECT_TRUE(b.converter.error.HasError());
}

TEST_F(MCVideoFilterTest, NothingIsBurnedWithoutAGraph) {
    MCVideoFilter filter;
    // Without a graph the call returns success before the path matters: this file doesn't exist.
    EXPECT_EQ(filter.AddSubtitle("/nonexistent.srt", 320, 240, AVRational{1, 1}), 0);
}
