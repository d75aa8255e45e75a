/*
 * Opens a codec context for a copied stream from its parameters and time base, and checks that a
 * codec which cannot be opened returns a negative code, keeps that code in the error record and
 * leaves no context behind.
 */
#include "MCEnCoderStreamCopy.h"

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"

using namespace encoder_test;

namespace {

TEST(MCEnCoderStreamCopyTest, OpensTheCodecWithTheGivenTiming)
{
    MCEnCoderStreamCopy encoder;
    ParametersPtr parameters = VideoParameters(AV_CODEC_ID_H264, 64, 64, AV_PIX_FMT_YUV420P);
    parameters->bit_rate = 0;
    ContextPtr decoder(avcodec_alloc_context3(nullptr));
    decoder->chroma_sample_location = AVCHROMA_LOC_TOPLEFT;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1001, 30000}, nullptr, decoder.get()), 0);
    const AVCodecContext* context = encoder.GetCodecContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(av_cmp_q(context->time_base, AVRational{1001, 30000}), 0);
    // The frame rate is the inverse of the time base handed in: 1001/30000 gives 30000/1001.
    EXPECT_EQ(av_cmp_q(context->framerate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(context->chroma_sample_location, AVCHROMA_LOC_TOPLEFT);
    EXPECT_EQ(context->bit_rate, 0) << "no engine rules for a copied stream";
}

TEST(MCEnCoderStreamCopyTest, CodecWithoutEncoderFailsWithItsRecord)
{
    MCEnCoderStreamCopy encoder;
    ParametersPtr parameters = AudioParameters(AV_CODEC_ID_AMR_NB, 8000, 1, AV_SAMPLE_FMT_S16);
    const int result = encoder.InitEnCoder(parameters.get(), {1, 8000}, nullptr, nullptr);
    EXPECT_LT(result, 0);
    // The returned value and the recorded one must be the same number, so callers may use either.
    EXPECT_EQ(encoder.GetError().code, result);
    EXPECT_EQ(encoder.GetError().function, "MCEnCoderStreamCopy::InitEnCoder");
    EXPECT_FALSE(encoder.GetError().message.empty());
    EXPECT_EQ(encoder.GetCodecContext(), nullptr);
}

} // namespace
