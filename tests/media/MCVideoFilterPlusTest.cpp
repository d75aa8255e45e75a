/*
 * Checks filter-graph text against exact strings, then has FFmpeg parse that text and run pictures
 * through it. A test prepares a graph, adds nodes, configures it and then sends frames; the order
 * matters, because the add calls work from the size and label the filter holds at that moment.
 * Pictures are read straight from the sink, so the size worked out while writing the text is
 * compared with the one FFmpeg delivers. Other tests cover an empty chain, an unbalanced one and
 * file names holding the parsers' special characters.
 */
#include "MCVideoFilterPlus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include "AvPointers.h"
#include "FrameTestSupport.h"
#include "MediaFixtures.h"

namespace {

using av_pointers::FramePtr;
using media_fixtures::MediaFixture;

// A graph with a yuv420p buffer source of `width` × `height` at 25 fps and a sink, as the frame
// converter makes it.
void PrepareGraph(MCVideoFilterPlus& filter, int width, int height) {
    filter.graph = avfilter_graph_alloc();
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=0:time_base=1/25:pixel_aspect=1/1:frame_rate=25/1",
                  width, height);
    // Fatal gtest assertions need a void function, and a failure here leaves this helper alone,
    // not the calling test.
    ASSERT_EQ(avfilter_graph_create_filter(&filter.source, avfilter_get_by_name("buffer"), "bufferh", args, nullptr,
                                           filter.graph),
              0);
    ASSERT_EQ(avfilter_graph_create_filter(&filter.sink, avfilter_get_by_name("buffersink"), "buffersinkh", nullptr,
                                           nullptr, filter.graph),
              0);
    // The chain starts at the source, and the add calls derive the new size from these fields:
    // 1920 × 1080 turned by 90 degrees becomes 1080 × 1920.
    filter.currentInput = filter.source;
    filter.width = width;
    filter.height = height;
    filter.timeBase = AVRational{1, 25};
}

// Configures, sends two frames and the end, and returns the size of the first frame out
// (0 × 0 when none came).
std::pair<int, int> PassFrames(MCVideoFilterPlus& filter, int width, int height) {
    EXPECT_NE(filter.ConfigureGraph(), nullptr) << filter.graphText;
    // The expectation above doesn't stop the function, so this keeps frames out of a graph that
    // failed to configure.
    if (!filter.configured) return {0, 0};
    // At a time base of 1/25 these are 0 and 40 ms. Yadif holds a picture until the next one
    // arrives, so one frame without the end would give nothing.
    for (int64_t pts : {0, 1}) {
        FramePtr in = frame_test::FlatPicture(width, height, pts);
        EXPECT_EQ(filter.SendFrame(in.get()), 0);
    }
    EXPECT_EQ(filter.SendEndOfInput(), 0);
    FramePtr out(av_frame_alloc());
    if (av_buffersink_get_frame(filter.sink, out.get()) < 0) return {0, 0};
    return {out->width, out->height};
}

class MCVideoFilterPlusTest : public MediaFixture {};

}  // namespace

TEST_F(MCVideoFilterPlusTest, CropThenScaleWritesLabelledNodesInChainOrder) {
    MCVideoFilterPlus filter;
    filter.AddCrop(640, 360, 0, 0);
    filter.AddScale(320, 180);
    // The number in a label goes on counting along the chain, crop0 then scale1, which keeps
    // labels apart when a filter is used twice.
    EXPECT_EQ(filter.graphText, "[in]crop=w=640:h=360:x=0:y=0[crop0];[crop0]scale=w=320:h=180[scale1];");
    EXPECT_EQ(filter.currentLabel, "scale1");
    EXPECT_EQ(filter.width, 320);
    EXPECT_EQ(filter.height, 180);
}

TEST_F(MCVideoFilterPlusTest, EachNodeWritesItsTextSetsTheSizeAndRunsInFfmpeg) {
    const auto png = PathIn("logo.png");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", png.string()}));
    const std::string quoted = QuoteFilterArg(png.string());
    // Width and height are the input size. Rotating 1920 × 1080 by 45 degrees needs a square of
    // (1920 + 1080) × sin 45° = 2121.3, written as 2121. An odd crop of 641 × 361 drops to 640 ×
    // 360, and speed 2 halves the times. The 64 × 32 logo scaled to a height of 24 becomes 48
    // wide, while the picture keeps its size. A split takes two label numbers, so the generated
    // palette's nodes go on with 2 and 3.
    const struct {
        const char* name;
        int width, height;
        std::function<void(MCVideoFilterPlus&)> add;
        std::string text;
        int wantWidth, wantHeight;
    } kCases[] = {
        {"yadif", 320, 240, [](auto& f) { f.AddYadif(); }, "[in]yadif[yadif0];", 320, 240},
        {"colour balance", 320, 240, [](auto& f) { f.AddColorBalance(0.1, 0, 0); },
         "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=0:gm=0:gh=0:bs=0:bm=0:bh=0[colorbalance0];", 320, 240},
        {"equaliser", 320, 240, [](auto& f) { f.AddEq(1.5, 0.2, 1); },
         "[in]eq=contrast=1.5:brightness=0.2:saturation=1[eq0];", 320, 240},
        {"rotate 90", 1920, 1080, [](auto& f) { f.AddRotate(90); }, "[in]transpose=dir=clock[transpose0];", 1080, 1920},
        {"rotate 180", 1920, 1080, [](auto& f) { f.AddRotate(180); }, "[in]hflip[hflip0];[hflip0]vflip[vflip1];", 1920,
         1080},
        {"rotate 270", 320, 240, [](auto& f) { f.AddRotate(270); }, "[in]transpose=dir=cclock[transpose0];", 240, 320},
        {"rotate 45", 1920, 1080, [](auto& f) { f.AddRotate(45); },
         "[in]rotate=angle=45.000000*PI/180:out_w=2121:out_h=2121[rotate0];", 2121, 2121},
        {"rotate 1 adds nothing", 320, 240, [](auto& f) { f.AddRotate(1); }, "", 320, 240},
        {"rotate -1 adds nothing", 320, 240, [](auto& f) { f.AddRotate(-1); }, "", 320, 240},
        {"crop to even", 1280, 720, [](auto& f) { f.AddCrop(641, 361, 10, 10); },
         "[in]crop=w=640:h=360:x=10:y=10[crop0];", 640, 360},
        {"speed 2", 320, 240, [](auto& f) { f.AddSetPts(2); }, "[in]setpts=0.500000*PTS[setpts0];", 320, 240},
        {"pad", 320, 240, [](auto& f) { f.AddPad(320, 320, 0, 40); },
         "[in]pad=w=320:h=320:x=0:y=40:color=#000000[pad0];", 320, 320},
        {"logo", 320, 240, [&](auto& f) { f.AddLogo(png.string(), 24, "overlay_h/10:overlay_h/10"); },
         "movie=filename=" + quoted + "[movie0];[movie0]scale=w=-1:h=24[scale1];[in][scale1]overlay=x=overlay_h/10:y=overlay_h/10[overlay2];",
         320, 240},
        {"generated palette", 320, 240, [](auto& f) { f.AddPalette(false, ""); },
         "[in]split[split0][split1];[split0]palettegen=stats_mode=single:reserve_transparent=0[palettegen2];"
         "[split1][palettegen2]paletteuse=new=1[paletteuse3];",
         320, 240},
        {"palette file", 320, 240, [&](auto& f) { f.AddPalette(true, png.string()); },
         "movie=filename=" + quoted + "[movie0];[in][movie0]paletteuse=diff_mode=rectangle[paletteuse1];", 320, 240},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MCVideoFilterPlus filter;
        PrepareGraph(filter, c.width, c.height);
        c.add(filter);
        EXPECT_EQ(filter.graphText, c.text);
        EXPECT_EQ(filter.width, c.wantWidth);
        EXPECT_EQ(filter.height, c.wantHeight);
        // When nothing is added the label must stay at the input, or the next node would read from
        // an output that doesn't exist.
        if (c.text.empty()) { EXPECT_EQ(filter.currentLabel, "in"); }
        if (std::string(c.name) == "palette file") continue;  // a 64x32 picture is no 256-colour palette
        EXPECT_EQ(PassFrames(filter, c.width, c.height), std::make_pair(c.wantWidth, c.wantHeight));
    }
}

TEST_F(MCVideoFilterPlusTest, PaletteThatIsNot256PixelsFailsTheGraph) {
    const auto png = PathIn("palette.png");
    // 64 × 32 makes 2048 pixels, while paletteuse takes a palette of exactly 256, such as 16 × 16.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", png.string()}));
    MCVideoFilterPlus filter;
    PrepareGraph(filter, 320, 240);
    filter.AddPalette(true, png.string());
    EXPECT_EQ(filter.ConfigureGraph(), nullptr);
    EXPECT_FALSE(filter.configured);
}

TEST_F(MCVideoFilterPlusTest, NoNodeLinksTheInputStraightToTheSink) {
    MCVideoFilterPlus filter;
    PrepareGraph(filter, 320, 240);
    std::string text = "x";
    // The input label is also the output label, so there is no node to write; the earlier "x"
    // shows that the text is really overwritten.
    EXPECT_EQ(filter.FinishGraphText({"in"}, {"in"}, &text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(PassFrames(filter, 320, 240), std::make_pair(320, 240));
}

TEST_F(MCVideoFilterPlusTest, UnconsumedOutputLabelUnbalancesTheGraph) {
    MCVideoFilterPlus filter;
    PrepareGraph(filter, 320, 240);
    filter.AddYadif();
    // Split makes two outputs, but the chain goes on from a alone, so dangling has no reader.
    filter.BuildGraphText({"yadif0"}, "split", {}, {"a", "dangling"});
    filter.currentLabel = "a";
    std::string text;
    // -22 is AVERROR(EINVAL); the text is handed out all the same.
    EXPECT_EQ(filter.FinishGraphText({"in"}, {"a"}, &text), -22);
    EXPECT_EQ(text, "[in]yadif[yadif0];[yadif0]split[a][dangling]");
    EXPECT_EQ(filter.ConfigureGraph(), nullptr);
}

// One level wraps the path in quotes and writes an inner quote as '\''; the second does the same
// to that result. So /a/b.png first becomes '/a/b.png', then both of its quotes are escaped and a
// new pair goes round the whole.
TEST_F(MCVideoFilterPlusTest, QuotedPathsSurviveBothParsingLevels) {
    const struct { const char* in; const char* want; } kCases[] = {
        {"/a/b.png", "''\\''/a/b.png'\\'''"},
        {"C:\\logo.png", "''\\''C:\\logo.png'\\'''"},
        {"bob's.png", "''\\''bob'\\''\\'\\'''\\''s.png'\\'''"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(QuoteFilterArg(c.in), c.want);
    }
}

TEST_F(MCVideoFilterPlusTest, LogoPathsWithSpecialCharactersReachTheFilterWholeAndAddNoNode) {
    const auto made = PathIn("logo.png");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", made.string()}));
    // These names hold characters that separate the parts of a graph or its options. Read as
    // syntax, the fourth would end a label, a filter and a chain.
    for (const char* name : {"bob's.png", "a:b.png", "back\\slash.png", "[x],y;z=1%d.png", "标志 图.png"}) {
        SCOPED_TRACE(name);
        const auto png = PathIn(name);
        std::filesystem::copy_file(made, png);
        MCVideoFilterPlus filter;
        PrepareGraph(filter, 320, 240);
        filter.AddLogo(png.string(), 24, "0:0");
        ASSERT_NE(filter.ConfigureGraph(), nullptr) << filter.graphText;
        // source, sink, movie, scale, overlay and the format conversion before the sink
        unsigned movies = 0;
        for (unsigned i = 0; i < filter.graph->nb_filters; ++i) {
            const AVFilterContext* f = filter.graph->filters[i];
            if (std::string(f->filter->name) == "movie") {
                ++movies;
                char* value = nullptr;
                // av_opt_get returns a newly allocated string, freed below. It is the name after
                // both parsing levels, so equality means nothing was lost on the way.
                ASSERT_GE(av_opt_get(f->priv, "filename", 0, reinterpret_cast<uint8_t**>(&value)), 0);
                EXPECT_EQ(std::string(value), png.string());
                av_free(value);
            }
        }
        EXPECT_EQ(movies, 1u);
        FramePtr in = frame_test::FlatPicture(320, 240, 0);
        EXPECT_EQ(filter.SendFrame(in.get()), 0);
        EXPECT_EQ(filter.SendEndOfInput(), 0);
        FramePtr out(av_frame_alloc());
        EXPECT_EQ(av_buffersink_get_frame(filter.sink, out.get()), 0);
    }
}
