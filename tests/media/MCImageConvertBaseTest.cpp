/*
 * Drives the image converter with flat synthetic pictures and checks the filter graph text it
 * builds as well as the frames it gives back. A decoder context that is never opened describes the
 * input and an opened encoder describes the wanted output; Init builds the graph from the two.
 * Frames then go in through Send, which drains the output after each one. Reset marks the end of
 * input, and a further Take is needed after it to collect what the graph still held. Input times
 * are milliseconds unless a test says otherwise, while output times count slots of 1/25 s.
 */
#include "MCImageConvertBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AvPointers.h"
#include "EncoderTestSupport.h"
#include "FrameTestSupport.h"
#include "MCVideoFilterPlus.h"
#include "MediaFixtures.h"

namespace {

using av_pointers::FramePtr;
using encoder_test::ContextPtr;
using media_fixtures::MediaFixture;

// With ticks of 1 ms and 25 pictures a second, neighbouring frames are 40 ticks apart.
struct Picture {
    int width = 320;
    int height = 240;
    AVRational timeBase{1, 1000};
    AVRational frameRate{25, 1};
    AVRational aspect{1, 1};
};

// Only the fields set here describe the source. The context has no codec and is never opened, so
// it cannot decode anything.
ContextPtr DecoderContext(const Picture& p) {
    ContextPtr c(avcodec_alloc_context3(nullptr));
    c->width = p.width;
    c->height = p.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->pkt_timebase = p.timeBase;
    c->framerate = p.frameRate;
    c->sample_aspect_ratio = p.aspect;
    return c;
}

// An opened MPEG-4 encoder at 25 fps.
ContextPtr EncoderContext(int width, int height) {
    // The time base of 1/25 makes one output tick equal one frame, so an output pts is a slot
    // number.
    ContextPtr c = encoder_test::NewVideoContext("mpeg4", width, height, AV_PIX_FMT_YUV420P, AVRational{1, 25});
    c->framerate = AVRational{25, 1};
    // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(avcodec_open2(c.get(), c->codec, nullptr), 0);
    return c;
}

// The flat luma lets a test tell from a single pixel which input picture an output frame came
// from.
FramePtr Picture420(int width, int height, int64_t pts, bool interlaced = false, uint8_t luma = 128) {
    return frame_test::FlatPicture(width, height, pts, luma, interlaced);
}

// Bundles a converter with the two contexts it is set up from. Members are destroyed in reverse
// order, so the converter goes before the contexts whose raw pointers Init hands to it.
struct Converter {
    ContextPtr decoder;
    ContextPtr encoder;
    MCImageConvertBase converter;
    std::vector<FramePtr> out;
    // The code that ended the latest drain: EAGAIN when the graph wants more input, AVERROR_EOF
    // once the input has ended and all frames are out.
    int last = 0;

    Converter(const Picture& p, int outWidth, int outHeight, const ConverterParams& params = {})
        : decoder(DecoderContext(p)), encoder(EncoderContext(outWidth, outHeight)), converter(params) {}
    int Init() { return converter.Init(decoder.get(), encoder.get(), -1); }
    // Drains until the first nonzero code. Each round allocates a new frame because the one before
    // was moved into the output list; the frame that gets no picture is freed on return.
    void Take() {
        for (;;) {
            FramePtr f(av_frame_alloc());
            last = converter.GetFrameConvert(f.get());
            if (last != 0) return;
            out.push_back(std::move(f));
        }
    }
    // Returns the code of the send, not of the drain, which is left in the last field. The drain
    // runs even after a refused frame, and the input frame is freed when this returns.
    int Send(FramePtr frame) {
        const int ret = converter.SendFrameConvert(frame.get());
        Take();
        return ret;
    }
    std::vector<int64_t> Times() const {
        std::vector<int64_t> t;
        for (const FramePtr& f : out) t.push_back(f->pts);
        return t;
    }
};

// Takes a plain function pointer, so only a lambda without captures can be passed.
ConverterParams WithFilter(void (*set)(FilterParams&)) {
    ConverterParams p;
    set(p.filter);
    return p;
}

class MCImageConvertBaseTest : public MediaFixture {};

}  // namespace

TEST_F(MCImageConvertBaseTest, BufferSourceArgumentsDescribeTheDecodedPictures) {
    // A rate of 0/1 means unknown, and then the frame_rate argument must be left out altogether.
    // The 0 after pix_fmt is the numeric value of AV_PIX_FMT_YUV420P.
    const struct {
        AVRational frameRate;
        const char* want;
    } kCases[] = {
        {{25, 1}, "video_size=1920x1080:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1:frame_rate=25/1"},
        {{0, 1}, "video_size=1920x1080:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        Picture p;
        p.width = 1920;
        p.height = 1080;
        p.timeBase = AVRational{1, 90000};
        p.frameRate = c.frameRate;
        Converter conv(p, 1920, 1080);
        ASSERT_EQ(conv.Init(), 0);
        EXPECT_EQ(conv.converter.SourceArgs(), c.want);
        // Source and encoder agree in size and shape, so no filter is needed and the text stays
        // empty.
        EXPECT_EQ(conv.converter.Filter()->graphText, "");
    }
}

TEST_F(MCImageConvertBaseTest, FramesLandOnTheEncodersGridAndGapsRepeatThePictureBefore) {
    // A slot is the time in ms times 25/1000. Input 0, 40, 120 falls on slots 0, 1 and 3, and slot
    // 2 is filled by a repeat. A lone first frame at 200 ms belongs to slot 5 and also fills slots
    // 1 to 4, but not 0. With source times kept, 36000000 ms becomes slot 900000 and nothing is
    // filled in before it.
    const struct {
        const char* name;
        std::vector<int64_t> inMs;
        std::vector<int64_t> wantSlots;
        // The default lets the rows that use repaired times leave this field out.
        bool keepsSourceTimes = false;
    } kCases[] = {
        {"one for one", {0, 40, 80}, {0, 1, 2}},
        {"gap repeats the 40 ms picture", {0, 40, 120}, {0, 1, 2, 3}},
        {"late first frame fills from slot 1", {200}, {1, 2, 3, 4, 5}},
        {"kept times from 0 are as repaired ones", {0, 40, 120}, {0, 1, 2, 3}, true},
        {"kept times 10 h in start at the first frame", {36000000, 36000040, 36000120}, {900000, 900001, 900002, 900003},
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ConverterParams params;
        params.keepsSourceTimes = c.keepsSourceTimes;
        Converter conv(Picture{}, 320, 240, params);
        ASSERT_EQ(conv.Init(), 0);
        for (size_t i = 0; i < c.inMs.size(); ++i) {
            // Each picture gets its own luma: 16, 56, 96.
            ASSERT_EQ(conv.Send(Picture420(320, 240, c.inMs[i], false, uint8_t(16 + 40 * i))), 0);
            // Until the end of input is signalled, a drain must end by asking for more, never with
            // an end of file.
            EXPECT_EQ(conv.last, AVERROR(EAGAIN));
        }
        // From here the graph knows that no frame will follow, so the next drain can run to
        // AVERROR_EOF.
        EXPECT_EQ(conv.converter.Reset(), 0);
        conv.Take();
        EXPECT_EQ(conv.last, AVERROR_EOF);
        EXPECT_EQ(conv.Times(), c.wantSlots);
    }
}

TEST_F(MCImageConvertBaseTest, RepeatedSlotsCarryThePictureBeforeTheGap) {
    Converter conv(Picture{}, 320, 240);
    ASSERT_EQ(conv.Init(), 0);
    conv.Send(Picture420(320, 240, 0, false, 20));
    conv.Send(Picture420(320, 240, 40, false, 120));
    conv.Send(Picture420(320, 240, 120, false, 220));
    conv.converter.Reset();
    conv.Take();
    ASSERT_EQ(conv.out.size(), 4u);
    // Slot 2 has no input of its own and must show the picture from 40 ms, luma 120, not the
    // following one with 220. The tolerance of 2 leaves room for small changes of value in the
    // graph.
    const uint8_t want[] = {20, 120, 120, 220};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(conv.out[i]->data[0][0], want[i], 2) << i;
}

TEST_F(MCImageConvertBaseTest, FrameWithoutPtsIsDroppedBeforeTheGraph) {
    Converter conv(Picture{}, 320, 240);
    ASSERT_EQ(conv.Init(), 0);
    // EAGAIN here tells the caller to send another frame. It is not a failure, so the error record
    // must stay empty, and the later end of input must bring nothing out.
    EXPECT_EQ(conv.Send(Picture420(320, 240, AV_NOPTS_VALUE)), AVERROR(EAGAIN));
    conv.converter.Reset();
    conv.Take();
    EXPECT_TRUE(conv.out.empty());
    EXPECT_FALSE(conv.converter.error.HasError());
}

TEST_F(MCImageConvertBaseTest, SizeOrInterlaceChangesRebuildTheGraph) {
    Converter conv(Picture{}, 320, 240);
    ASSERT_EQ(conv.Init(), 0);
    // The address serves as the identity of the graph: the same pointer after a send means that it
    // was kept.
    const MCVideoFilterPlus* first = conv.converter.Filter();
    ASSERT_EQ(conv.Send(Picture420(320, 240, 0)), 0);
    EXPECT_EQ(conv.converter.Filter(), first);

    ASSERT_EQ(conv.Send(Picture420(640, 480, 40)), 0);
    EXPECT_NE(conv.converter.Filter(), first);
    // 640x480 and 320x240 are both 4:3, so the scaled picture fills the frame and the pad stage
    // has offsets of 0. It is still part of the chain.
    EXPECT_EQ(conv.converter.Filter()->graphText, "[in]scale=w=320:h=240[scale0];[scale0]pad=w=320:h=240:x=0:y=0:color=#000000[pad1];");

    ASSERT_EQ(conv.Send(Picture420(640, 480, 80, true)), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the deinterlacer must come before scaling, which would mix the two fields.
    EXPECT_EQ(conv.converter.Filter()->graphText.rfind("[in]yadif[yadif0];", 0), 0u);
    conv.converter.Reset();
    conv.Take();
    ASSERT_FALSE(conv.out.empty());
    // Frames from all three graphs must have the encoder's size, whatever the input size was.
    for (const FramePtr& f : conv.out) {
        EXPECT_EQ(f->width, 320);
        EXPECT_EQ(f->height, 240);
    }
}

TEST_F(MCImageConvertBaseTest, EndOfInputBringsOutTheDeinterlacersLastFrame) {
    // A deinterlacer that looks at the following frame holds the newest one back. Five frames in
    // give four out, and the fifth comes only when the end of input is signalled.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "with end of input" : "without");
        Picture p;
        // With ticks of 1/25 s the pts values 0 to 4 are the slots themselves, so no gap filling
        // changes the count.
        p.timeBase = AVRational{1, 25};
        Converter conv(p, 320, 240);
        ASSERT_EQ(conv.Init(), 0);
        for (int64_t i = 0; i < 5; ++i) ASSERT_EQ(conv.Send(Picture420(320, 240, i, true)), 0);
        if (reset) {
            conv.converter.Reset();
            conv.Take();
            EXPECT_EQ(conv.last, AVERROR_EOF);
        }
        EXPECT_EQ(conv.out.size(), reset ? 5u : 4u);
    }
}

TEST_F(MCImageConvertBaseTest, KeepAspectScalesAndPadsIntoTheEncodersFrame) {
    Picture p;
    p.width = 1280;
    p.height = 720;
    Converter square(p, 640, 640);
    ASSERT_EQ(square.Init(), 0);
    // The width limits the scale: 640 * 720 / 1280 = 360 rows, and the 280 rows left over are
    // split into 140 above and 140 below.
    EXPECT_EQ(square.converter.Filter()->graphText,
              "[in]scale=w=640:h=360[scale0];[scale0]pad=w=640:h=640:x=0:y=140:color=#000000[pad1];");
    square.Send(Picture420(1280, 720, 0));
    square.converter.Reset();
    square.Take();
    ASSERT_EQ(square.out.size(), 1u);
    EXPECT_EQ(square.out[0]->width, 640);
    EXPECT_EQ(square.out[0]->height, 640);

    Converter same(p, 1280, 720);
    ASSERT_EQ(same.Init(), 0);
    EXPECT_EQ(same.converter.Filter()->graphText, "");

    // Without keepAspect both sides are set straight to the encoder's size, so nothing is left to
    // pad.
    Converter stretched(p, 640, 640, WithFilter([](FilterParams& f) { f.keepAspect = false; }));
    ASSERT_EQ(stretched.Init(), 0);
    EXPECT_EQ(stretched.converter.Filter()->graphText, "[in]scale=w=640:h=640[scale0];");
}

// A frame only rounded to even loses its last column or row (or is stretched by a pixel or two),
// never gains a black line.
TEST_F(MCImageConvertBaseTest, AnOddSizeMadeEvenIsCutOrStretchedNotPadded) {
    // Fitting 1921x101 into 100 rows by aspect would keep about 1902 columns and leave bars at the
    // sides, so the expected graph cuts one column and one row instead. In the last row 352
    // columns at 10/11 are shown 320 wide. The stored width really has to change, so that case
    // scales, and it accepts the small stretch from 239 to 238 rows.
    const struct {
        int width, height, outWidth, outHeight;
        const char* graph;
        AVRational aspect{1, 1};
    } kCases[] = {
        {1917, 1079, 1916, 1078, "[in]crop=w=1916:h=1078:x=0:y=0[crop0];"},
        {317, 179, 316, 178, "[in]crop=w=316:h=178:x=0:y=0[crop0];"},
        {318, 179, 318, 178, "[in]crop=w=318:h=178:x=0:y=0[crop0];"},
        // Much wider than high: one row less shortens the kept width by more than a pixel.
        {1921, 101, 1920, 100, "[in]crop=w=1920:h=100:x=0:y=0[crop0];"},
        {1280, 720, 640, 640,
         "[in]scale=w=640:h=360[scale0];[scale0]pad=w=640:h=640:x=0:y=140:color=#000000[pad1];"},
        // Narrow pixels shown 320 wide and 239 high, made 320 x 238: two columns short.
        {352, 239, 320, 238, "[in]scale=w=320:h=238[scale0];", AVRational{10, 11}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Picture p;
        p.width = c.width;
        p.height = c.height;
        p.aspect = c.aspect;
        Converter conv(p, c.outWidth, c.outHeight);
        ASSERT_EQ(conv.Init(), 0);
        EXPECT_EQ(conv.converter.Filter()->graphText, c.graph);
        FramePtr frame = Picture420(c.width, c.height, 0);
        // The frame repeats the aspect given to the decoder context, so that both describe the
        // same picture.
        frame->sample_aspect_ratio = c.aspect;
        conv.Send(std::move(frame));
        conv.converter.Reset();
        conv.Take();
        ASSERT_EQ(conv.out.size(), 1u);
        EXPECT_EQ(conv.out[0]->width, c.outWidth);
        EXPECT_EQ(conv.out[0]->height, c.outHeight);
    }
}

// Switches on one filter of each kind at once and checks their order, then runs a frame through to
// show that FFmpeg accepts the text. The number in a label counts the filters before it; the
// custom one takes the name makerout and uses up no number, so scale5 follows setpts4.
TEST_F(MCImageConvertBaseTest, ChainFollowsItsFixedOrderAndRunsInFfmpeg) {
    ConverterParams params;
    params.filter.colorBalanceRed = 0.1;
    params.filter.contrast = 1.2;
    params.filter.rotation = 90;
    params.filter.cropX = 0;
    params.filter.cropY = 0;
    // The crop applies after the rotation, to a picture of 240x320. The 200x200 cut is then
    // enlarged to 240x240 and centred in 320 columns: (320 - 240) / 2 = 40.
    params.filter.cropWidth = 200;
    params.filter.cropHeight = 200;
    // Double speed halves the timestamps, hence the factor 0.500000 in setpts.
    params.filter.speed = 2;
    params.filter.customFilter.values["on"] = "1";
    params.filter.customFilter.text = "[a]hflip[b];";
    params.filter.customFilter.inputLabels = {"a"};
    params.filter.customFilter.outputLabels = {"b"};
    Converter conv(Picture{}, 320, 240, params);
    ASSERT_EQ(conv.Init(), 0) << conv.converter.error.message;
    EXPECT_EQ(conv.converter.Filter()->graphText,
              "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=0:gm=0:gh=0:bs=0:bm=0:bh=0[colorbalance0];"
              "[colorbalance0]eq=contrast=1.2:brightness=0:saturation=1[eq1];"
              "[eq1]transpose=dir=clock[transpose2];"
              "[transpose2]crop=w=200:h=200:x=0:y=0[crop3];"
              "[crop3]setpts=0.500000*PTS[setpts4];"
              "[setpts4]hflip[makerout];"
              "[makerout]scale=w=240:h=240[scale5];"
              "[scale5]pad=w=320:h=240:x=40:y=0:color=#000000[pad6];");
    conv.Send(Picture420(320, 240, 0));
    conv.converter.Reset();
    conv.Take();
    ASSERT_EQ(conv.out.size(), 1u);
    EXPECT_EQ(conv.out[0]->width, 320);
}

TEST_F(MCImageConvertBaseTest, CustomTemplateTakesTheCurrentLabelAndMakerout) {
    // A ledger of graph labels: minus one when a filter puts a label out, plus one when a filter
    // takes it in. Zero means that both ends are connected.
    std::map<std::string, int> balance;
    std::string text = "[in]eq=contrast=2[eq3];";
    --balance["eq3"];
    ++balance["in"];
    CustomFilterTemplate custom;
    custom.text = "[a]hflip[b];";
    custom.inputLabels = {"a"};
    custom.outputLabels = {"b"};
    ASSERT_TRUE(ExpandCustomFilter(balance, text, {"eq3"}, custom, {"makerout"}));
    EXPECT_EQ(text, "[in]eq=contrast=2[eq3];[eq3]hflip[makerout];");
    // The custom filter has consumed eq3, which closes it, while makerout stays at -1 until a
    // later filter takes it.
    EXPECT_EQ(balance["eq3"], 0);
    EXPECT_EQ(balance["makerout"], -1);

    // Two input labels cannot be matched to the single current label, so the expansion must
    // refuse. Through Init the same template shows up as an unknown error recorded under
    // ConfigureFilter.
    custom.inputLabels = {"a", "c"};
    EXPECT_FALSE(ExpandCustomFilter(balance, text, {"eq3"}, custom, {"makerout"}));
    ConverterParams params;
    params.filter.customFilter = custom;
    params.filter.customFilter.values["on"] = "1";
    Converter conv(Picture{}, 320, 240, params);
    EXPECT_EQ(conv.Init(), AVERROR_UNKNOWN);
    EXPECT_EQ(conv.converter.error.function, "MCImageConvertBase::ConfigureFilter");
    EXPECT_EQ(conv.converter.error.message, "发生未知错误");
}

TEST_F(MCImageConvertBaseTest, LogoPlacementFollowsItsSizeAndAZeroSizeCountsAsUnknown) {
    const auto png = PathIn("logo.png");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32", "-frames:v", "1", png.string()}));
    // A zero in either dimension counts as unknown even when the size is flagged as known, and the
    // graph then loads the logo twice instead of three times. The margin is a tenth of the logo's
    // height, or of its width when the logo is very wide. The sizes are only claimed: the picture
    // file stays 64x32 in each row.
    const struct {
        const char* name;
        int known, width, height;
        int wantLogos;
        const char* wantPosition;
    } kCases[] = {
        {"unknown", 0, 0, 0, 2, "x=overlay_h/10:y=overlay_h/10"},
        {"zero width", 1, 0, 32, 2, "x=overlay_h/10:y=overlay_h/10"},
        {"zero height", 1, 64, 0, 2, "x=overlay_h/10:y=overlay_h/10"},
        {"narrow", 1, 64, 32, 3, "x=overlay_h/10:y=overlay_h/10"},
        {"wide", 1, 6400, 32, 3, "x=overlay_w/10:y=overlay_w/10"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ConverterParams params;
        params.filter.logoEnabled = true;
        params.filter.logoFile = png.string();
        params.filter.logoSizeKnown = c.known;
        params.filter.logoWidth = c.width;
        params.filter.logoHeight = c.height;
        Converter conv(Picture{}, 320, 240, params);
        ASSERT_EQ(conv.Init(), 0) << conv.converter.error.message;
        const std::string& text = conv.converter.Filter()->graphText;
        int logos = 0;
        // Each search starts one character after the last hit, so the loop counts every movie
        // source in the text.
        for (size_t at = text.find("movie="); at != std::string::npos; at = text.find("movie=", at + 1)) ++logos;
        EXPECT_EQ(logos, c.wantLogos);
        EXPECT_NE(text.find(c.wantPosition), std::string::npos) << text;
    }
}

TEST_F(MCImageConvertBaseTest, GifPaletteModeEndsTheChainWithAPalette) {
    ConverterParams params;
    params.gifPaletteMode = true;
    // Set up by hand because the shared helper opens an MPEG-4 encoder, while palette output needs
    // the GIF encoder with PAL8.
    ContextPtr decoder = DecoderContext(Picture{});
    ContextPtr encoder = encoder_test::NewVideoContext("gif", 320, 240, AV_PIX_FMT_PAL8, AVRational{1, 25});
    encoder->framerate = AVRational{25, 1};
    ASSERT_EQ(avcodec_open2(encoder.get(), encoder->codec, nullptr), 0);
    MCImageConvertBase converter(params);
    ASSERT_EQ(converter.Init(decoder.get(), encoder.get(), -1), 0) << converter.error.message;
    EXPECT_NE(converter.Filter()->graphText.find("palettegen=stats_mode=single"), std::string::npos);
    FramePtr in = Picture420(320, 240, 0);
    ASSERT_EQ(converter.SendFrameConvert(in.get()), 0);
    // The end of input is signalled before fetching, so the single frame cannot be held back
    // waiting for another.
    converter.Reset();
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(converter.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->format, AV_PIX_FMT_PAL8);
}

TEST_F(MCImageConvertBaseTest, SubtitleFileThatCannotBeUsedFailsTheConfigurationWithItsReason) {
    // A valid media file with sound only: it opens, but the search for a subtitle stream in it
    // fails. This separates that error from the one for a missing file.
    const auto audioOnly = Clip("audio.mka", [] {
        media_fixtures::ClipSpec s;
        s.video = false;
        s.seconds = 0.2;
        return s;
    }());
    const struct {
        const char* name;
        std::string path;
        const char* wantMessage;
    } kCases[] = {
        {"missing", PathIn("none.srt").string(), "未找到对应文件或文件夹"},
        {"no subtitle stream", audioOnly.string(), "未找到对应流"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ConverterParams params;
        params.filter.subtitleFile = c.path;
        Converter conv(Picture{}, 320, 240, params);
        EXPECT_LT(conv.Init(), 0);
        // Init reports the failure, but the record names the inner step in which it arose.
        EXPECT_EQ(conv.converter.error.function, "MCImageConvertBase::ConfigureFilter");
        EXPECT_EQ(conv.converter.error.message, c.wantMessage);
    }
}
