/*
 * Tests the hardware layer above the software encoder: which hardware encoders are tried for a
 * codec, how the options are translated for each, and how failed tries fall back to software.
 * RecordingHwEncoder overrides the opening step, so InitEnCoder leaves an ordered list of tries
 * with the options and context values of that moment. ScopedAmfRuntime replaces the shared file
 * version source, which decides whether AMF names join the candidates. Tests that let FFmpeg open
 * the candidates and still expect a software encoder need a machine where the NVENC and QSV
 * encoders exist but fail to open.
 */
#include "MCEnCoderHw.h"

#include <gtest/gtest.h>

#include <optional>

#include "EncoderTestSupport.h"
#include "VersionInfo.h"

using namespace encoder_test;

namespace {

// What one hardware try handed to FFmpeg.
struct HwTry {
    // Plain copies, because the context and the dictionary of a failed try do not outlast it. An
    // option that was not set is stored as "(absent)", the text Get returns for a missing key.
    std::string encoder;
    std::string preset, refs, tune, crf;
    int qmin = 0, qmax = 0, globalQuality = 0;
    bool qscale = false;
    int hasBFrames = 0, maxBFrames = 0;
};

// Records every try and opens it for real, or pretends that `opens` opens.
class RecordingHwEncoder : public MCEnCoderHw {
public:
    // An empty name sends each try to FFmpeg. Any other name makes just that encoder succeed, so
    // tests can choose a winner without the hardware.
    explicit RecordingHwEncoder(std::string opens = {}) : m_opens(std::move(opens)) {}
    std::vector<HwTry> tries;

protected:
    int OpenHwCandidate(AVCodecContext* context, const AVCodec* encoder, AVDictionary** options) override
    {
        // Recorded before the open, since opening removes the options it uses and may change the
        // context.
        tries.push_back({encoder->name, Get(*options, "preset"), Get(*options, "refs"),
                         Get(*options, "tune"), Get(*options, "crf"), context->qmin, context->qmax,
                         context->global_quality, (context->flags & AV_CODEC_FLAG_QSCALE) != 0,
                         context->has_b_frames, context->max_b_frames});
        // A pretended success leaves the context unopened. Such a test can read its fields and
        // codec name, but must not send frames to it.
        if (!m_opens.empty())
            return m_opens == encoder->name ? 0 : AVERROR_EXTERNAL;
        return MCEnCoderHw::OpenHwCandidate(context, encoder, options);
    }

private:
    std::string m_opens;
};

// Answers every version query with one fixed record (or none) and notes the names asked for.
class FixedVersionSource : public IFileVersionSource {
public:
    // The list of names belongs to the caller and must outlive this object, which keeps only the
    // pointer.
    FixedVersionSource(std::optional<VS_FIXEDFILEINFO> info, std::vector<std::wstring>* asked)
        : m_info(info), m_asked(asked) {}
    bool GetFixedFileInfo(const std::wstring& fileName, VS_FIXEDFILEINFO& info) const override
    {
        // Noted even when no record is returned, so a test can tell a failed lookup from one that
        // never took place.
        m_asked->push_back(fileName);
        if (!m_info)
            return false;
        info = *m_info;
        return true;
    }

private:
    std::optional<VS_FIXEDFILEINFO> m_info;
    std::vector<std::wstring>* m_asked;
};

// Installs a version source for one scope and restores the default at its end, so that a test
// cannot affect the next one.
class ScopedAmfRuntime {
public:
    explicit ScopedAmfRuntime(std::optional<VS_FIXEDFILEINFO> info)
    {
        // The source gets a pointer to the member asked, which already exists when the constructor
        // body runs.
        SetFileVersionSourceForTesting(std::make_unique<FixedVersionSource>(info, &asked));
    }
    // The destructor body runs before the members are destroyed, so the source is replaced while
    // the list it points to is still alive.
    ~ScopedAmfRuntime() { SetFileVersionSourceForTesting(nullptr); }
    std::vector<std::wstring> asked;
};

VS_FIXEDFILEINFO FileVersion(DWORD a, DWORD b, DWORD c, DWORD d, DWORD signature = VS_FFI_SIGNATURE)
{
    VS_FIXEDFILEINFO info;
    info.dwSignature = signature;
    info.dwFileVersionMS = (a << 16) | b;
    info.dwFileVersionLS = (c << 16) | d;
    return info;
}

std::vector<std::string> TriedNames(const RecordingHwEncoder& encoder)
{
    std::vector<std::string> names;
    for (const HwTry& t : encoder.tries)
        names.push_back(t.encoder);
    return names;
}

// Runs without a replaced version source, so it expects that the default one finds no usable AMF
// runtime. An empty list means the codec goes straight to software.
TEST(MCEnCoderHwTest, CandidatesWithoutAmfRuntime)
{
    using L = std::vector<std::string>;
    const struct {
        AVCodecID codec;
        L want;
    } kCases[] = {
        {AV_CODEC_ID_H264, {"h264_nvenc", "h264_qsv"}},
        {AV_CODEC_ID_HEVC, {"hevc_nvenc", "hevc_qsv"}},
        {AV_CODEC_ID_VP9, {"vp9_qsv"}},
        {AV_CODEC_ID_MPEG4, {}},
        {AV_CODEC_ID_VP8, {}},
        {AV_CODEC_ID_AAC, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(avcodec_get_name(c.codec));
        EXPECT_EQ(GetHwEncoderCandidates(c.codec), c.want);
    }
    EXPECT_FALSE(IsAmfRuntimeUsable());
}

// The first three parts must each reach 1, 4 and 4 on their own, and the fourth does not matter.
// That is why 2.0.10 fails although it is the newer version: its second part 0 is below 4. Read as
// a signed 16-bit number, 0x8001 is -32767 and so lies below 1.
TEST(MCEnCoderHwTest, AmfRuntimeVersionRule)
{
    const struct {
        const char* name;
        std::optional<VS_FIXEDFILEINFO> info;
        bool want;
    } kCases[] = {
        {"1.4.4.0", FileVersion(1, 4, 4, 0), true},
        {"1.5.9.0", FileVersion(1, 5, 9, 0), true},
        {"1.4.4.7", FileVersion(1, 4, 4, 7), true},
        {"1.4.3.0", FileVersion(1, 4, 3, 0), false},
        {"2.0.0.0", FileVersion(2, 0, 0, 0), false},
        {"2.0.10.0", FileVersion(2, 0, 10, 0), false}, // every part compares on its own
        {"32769.4.4.0", FileVersion(0x8001, 4, 4, 0), false}, // parts are signed 16-bit
        {"bad signature", FileVersion(1, 4, 4, 0, 0x12345678), false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedAmfRuntime runtime(c.info);
        EXPECT_EQ(IsAmfRuntimeUsable(), c.want);
        // ASSERT, because front() on an empty list would be undefined.
        ASSERT_FALSE(runtime.asked.empty());
        EXPECT_EQ(runtime.asked.front(), L"amfrt64.dll");
    }
}

// AMF takes its place between NVENC and QSV, so the position is checked as well as the presence.
// VP9 and MPEG-4 gain nothing from a usable runtime.
TEST(MCEnCoderHwTest, AmfCandidatesFollowTheRuntimeVersion)
{
    using L = std::vector<std::string>;
    {
        // The braces around each runtime end its life before the next one starts. If they
        // overlapped, the destructor of the first would also remove the second.
        ScopedAmfRuntime runtime(FileVersion(1, 4, 4, 0));
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_H264), (L{"h264_nvenc", "h264_amf", "h264_qsv"}));
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_HEVC), (L{"hevc_nvenc", "hevc_amf", "hevc_qsv"}));
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_VP9), L{"vp9_qsv"});
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_MPEG4), L{});
    }
    {
        ScopedAmfRuntime runtime(FileVersion(1, 4, 3, 0));
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_H264), (L{"h264_nvenc", "h264_qsv"}));
        EXPECT_EQ(GetHwEncoderCandidates(AV_CODEC_ID_HEVC), (L{"hevc_nvenc", "hevc_qsv"}));
    }
}

TEST(MCEnCoderHwTest, AmfCandidateMissingFromFFmpegIsSkipped)
{
    // Debian's FFmpeg has no AMF encoders: the candidate is found missing and never opened.
    ScopedAmfRuntime runtime(FileVersion(1, 4, 4, 0));
    RecordingHwEncoder encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_YUV420P);
    Options options{{"preset", "medium"}, {"tune", "film"}, {"crf", "23"}};
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, nullptr), 0);
    EXPECT_EQ(TriedNames(encoder), (std::vector<std::string>{"h264_nvenc", "h264_qsv"}));
    EXPECT_STREQ(encoder.GetCodecContext()->codec->name, "libx264");
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "crf"), "23");
}

// Each try must start from the caller's options and a fresh context. NVENC turns "veryfast" into
// "fast" and drops tune, yet QSV and then libx264 still see the original values.
TEST(MCEnCoderHwTest, H264TriesNvencThenQsvThenOpensX264WithOptionsUntouched)
{
    RecordingHwEncoder encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_YUV420P);
    Options options{{"preset", "veryfast"}, {"tune", "film"}, {"crf", "23"}};
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, nullptr), 0);

    // ASSERT guards the two index accesses that follow.
    ASSERT_EQ(TriedNames(encoder), (std::vector<std::string>{"h264_nvenc", "h264_qsv"}));
    const HwTry& nvenc = encoder.tries[0];
    EXPECT_EQ(nvenc.preset, "fast");
    EXPECT_EQ(nvenc.refs, "(absent)");
    EXPECT_EQ(nvenc.tune, "(absent)");
    EXPECT_EQ(nvenc.crf, "(absent)");
    // NVENC gets a quantizer range around the crf, from crf - 2 to crf + 3, so 23 gives 21 to 26.
    EXPECT_EQ(nvenc.qmin, 21);
    EXPECT_EQ(nvenc.qmax, 26);
    EXPECT_TRUE(nvenc.qscale);
    const HwTry& qsv = encoder.tries[1];
    EXPECT_EQ(qsv.preset, "veryfast") << "the failed NVENC try left no trace";
    EXPECT_EQ(qsv.refs, "1");
    EXPECT_EQ(qsv.tune, "film");
    EXPECT_EQ(qsv.crf, "(absent)");
    // QSV takes the crf unchanged as global_quality, and the QSCALE flag must be off for it.
    EXPECT_EQ(qsv.globalQuality, 23);
    EXPECT_FALSE(qsv.qscale);
    EXPECT_EQ(qsv.hasBFrames, 0);
    EXPECT_EQ(qsv.maxBFrames, 0);

    ASSERT_NE(encoder.GetCodecContext(), nullptr);
    EXPECT_STREQ(encoder.GetCodecContext()->codec->name, "libx264");
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "preset"), "veryfast");
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "tune"), "film");
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "crf"), "23");
    EXPECT_EQ(Get(encoder.GetOptionsCopy(), "refs"), "(absent)");
    // The software path applies its own B-frame setting again, so the 0 used for QSV has not
    // carried over.
    EXPECT_EQ(encoder.GetCodecContext()->max_b_frames, 2);
    EXPECT_TRUE(encoder.GetError().message.empty()) << "failed hardware tries record nothing";
}

// The list of tries ends with the encoder that opened, which shows that later candidates are not
// touched after a success.
TEST(MCEnCoderHwTest, FirstCandidateToOpenWins)
{
    const struct {
        AVCodecID codec;
        const char* opens;
        std::vector<std::string> wantTries;
    } kCases[] = {
        {AV_CODEC_ID_H264, "h264_nvenc", {"h264_nvenc"}},
        {AV_CODEC_ID_H264, "h264_qsv", {"h264_nvenc", "h264_qsv"}},
        {AV_CODEC_ID_HEVC, "hevc_qsv", {"hevc_nvenc", "hevc_qsv"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.opens);
        RecordingHwEncoder encoder(c.opens);
        ParametersPtr parameters = VideoParameters(c.codec, 64, 64, AV_PIX_FMT_YUV420P);
        Options options{{"preset", "medium"}, {"crf", "23"}};
        ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, nullptr), 0);
        EXPECT_EQ(TriedNames(encoder), c.wantTries);
        ASSERT_NE(encoder.GetCodecContext(), nullptr);
        EXPECT_STREQ(encoder.GetCodecContext()->codec->name, c.opens);
    }
}

// Pretends that NVENC opens, so the test sees the pixel format chosen on the hardware path and not
// one the software path might set.
TEST(MCEnCoderHwTest, UnknownPixelFormatBecomesYuv420p)
{
    RecordingHwEncoder encoder("h264_nvenc");
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_NONE);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, nullptr, nullptr), 0);
    EXPECT_EQ(encoder.GetCodecContext()->pix_fmt, AV_PIX_FMT_YUV420P);
}

// No candidates means OpenHwCandidate is never called, for audio as well as for these video
// codecs. The recorder is left in its real mode, so the software encoder does open.
TEST(MCEnCoderHwTest, OtherCodecsAndMediaTypesTakeTheSoftwarePathAtOnce)
{
    const struct {
        const char* name;
        ParametersPtr parameters;
        const char* wantEncoder;
    } kCases[] = {
        {"aac", AudioParameters(AV_CODEC_ID_AAC, 44100, 2, AV_SAMPLE_FMT_FLTP), "aac"},
        {"mpeg4", VideoParameters(AV_CODEC_ID_MPEG4, 64, 64, AV_PIX_FMT_YUV420P), "libxvid"},
        {"vp8", VideoParameters(AV_CODEC_ID_VP8, 64, 64, AV_PIX_FMT_YUV420P), "libvpx"},
        {"gif", VideoParameters(AV_CODEC_ID_GIF, 64, 64, AV_PIX_FMT_RGB8), "gif"},
    };
    // Taken by reference because the rows own their parameters through a pointer that cannot be
    // copied.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingHwEncoder encoder;
        Options options;
        ASSERT_EQ(encoder.InitEnCoder(c.parameters.get(), {1, 25}, &options.dict, nullptr), 0);
        EXPECT_TRUE(encoder.tries.empty());
        EXPECT_STREQ(encoder.GetCodecContext()->codec->name, c.wantEncoder);
    }
}

// For VP9 the tune option is removed even for QSV, while the H.264 and HEVC rows for QSV below
// keep it. The preset still passes through the QSV table.
TEST(MCEnCoderHwTest, Vp9TriesOnlyQsvWithoutTune)
{
    RecordingHwEncoder encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_VP9, 64, 64, AV_PIX_FMT_YUV420P);
    Options options{{"preset", "medium"}, {"tune", "film"}, {"deadline", "realtime"}};
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, &options.dict, nullptr), 0);
    ASSERT_EQ(TriedNames(encoder), std::vector<std::string>{"vp9_qsv"});
    EXPECT_EQ(encoder.tries[0].tune, "(absent)");
    EXPECT_EQ(encoder.tries[0].preset, "medium");
    EXPECT_STREQ(encoder.GetCodecContext()->codec->name, "libvpx-vp9");
}

// Calls the mapping directly, without opening anything, so each family can be checked alone. A
// known preset also sets refs from the same table, for instance 1 for veryfast, 2 for medium, 8
// for slower and 16 for placebo. Preset names are matched with their case, so "Medium" passes
// through unchanged.
TEST(MCEnCoderHwTest, OptionMappingOnFreshContexts)
{
    const struct {
        const char* encoder;
        const char* preset;
        const char* crf; // null: none given
        const char* wantPreset;
        const char* wantRefs;
        const char* wantTune;
        int wantQmin, wantQmax, wantGlobalQuality;
        bool wantQscale;
    } kCases[] = {
        // NVENC never receives "refs" or "tune".
        {"h264_nvenc", "ultrafast", "23", "losslesshp", "(absent)", "(absent)", 21, 26, 0, true},
        {"h264_nvenc", "superfast", nullptr, "lossless", "(absent)", "(absent)", -1, -1, 0, false},
        {"h264_nvenc", "veryfast", "17", "fast", "(absent)", "(absent)", 15, 20, 0, true},
        {"hevc_nvenc", "medium", nullptr, "medium", "(absent)", "(absent)", -1, -1, 0, false},
        {"hevc_nvenc", "veryslow", "29", "slow", "(absent)", "(absent)", 27, 32, 0, true},
        {"h264_qsv", "veryfast", "23", "veryfast", "1", "film", -1, -1, 23, false},
        {"h264_qsv", "medium", nullptr, "medium", "2", "film", -1, -1, 0, false},
        {"hevc_qsv", "slower", "17", "slower", "8", "film", -1, -1, 17, false},
        {"h264_qsv", "placebo", nullptr, "veryslow", "16", "film", -1, -1, 0, false},
        // Any other name is treated as AMF.
        {"libx264", "veryslow", "23", "quality", "16", "film", 21, 26, 0, true},
        {"libx264", "faster", nullptr, "speed", "2", "film", -1, -1, 0, false},
        {"libx264", "slow", nullptr, "balanced", "5", "film", -1, -1, 0, false},
        // A preset outside the table stays and sets no "refs".
        {"h264_qsv", "Medium", nullptr, "Medium", "(absent)", "film", -1, -1, 0, false},
        {"h264_nvenc", "p4", nullptr, "p4", "(absent)", "(absent)", -1, -1, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.preset);
        ContextPtr context = NewContext(c.encoder);
        ASSERT_NE(context, nullptr);
        // A known start value, since encoders have different defaults. A result of -1 then means
        // the mapping did not touch the range.
        context->qmin = -1;
        context->qmax = -1;
        // For QSV rows with a crf the flag is set beforehand, so the expected false proves that
        // the mapping clears it.
        context->flags |= c.crf && std::string(c.encoder).ends_with("qsv") ? AV_CODEC_FLAG_QSCALE : 0;
        Options options{{"preset", c.preset}, {"tune", "film"}};
        // Added only when given, because the mapping treats a missing crf differently: it leaves
        // the range, the quality and the flag as they were.
        if (c.crf)
            av_dict_set(&options.dict, "crf", c.crf, 0);
        MapHwEncoderOptions(context.get(), &options.dict);
        EXPECT_EQ(options.Get("preset"), c.wantPreset);
        EXPECT_EQ(options.Get("refs"), c.wantRefs);
        EXPECT_EQ(options.Get("tune"), c.wantTune);
        EXPECT_FALSE(options.Has("crf"));
        EXPECT_EQ(context->qmin, c.wantQmin);
        EXPECT_EQ(context->qmax, c.wantQmax);
        EXPECT_EQ(context->global_quality, c.wantGlobalQuality);
        EXPECT_EQ((context->flags & AV_CODEC_FLAG_QSCALE) != 0, c.wantQscale);
    }
}

} // namespace
