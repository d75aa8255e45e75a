/*
 * Checks that an SWF opened by the demuxer gets its duration from MediaInfo, and that a missing
 * context or input format leaves the duration as it was.
 */
#include "MCswfFmtBugfixer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"
#include "MediaInfoQuery.h"

namespace {

TEST(MCswfFmtBugfixerTest, MissingContextOrFormatChangesNothing) {
    MCswfFmtBugfixer fixer;
    EXPECT_EQ(fixer.FormatName(), "swf");
    EXPECT_FALSE(fixer.Fix(nullptr));

    AVFormatContext* context = avformat_alloc_context();
    ASSERT_NE(context, nullptr);
    // An arbitrary duration, so that a change would show; the new context has no input format.
    context->duration = 123;
    EXPECT_FALSE(fixer.Fix(context));
    EXPECT_EQ(context->duration, 123);
    avformat_free_context(context);
}

class MCswfFmtBugfixerClipTest : public media_fixtures::MediaFixture {};

// MediaInfo's duration, cut to whole seconds, replaces what FFmpeg can't tell for SWF.
TEST_F(MCswfFmtBugfixerClipTest, DurationComesFromMediaInfoInWholeSeconds) {
    media_fixtures::ClipSpec spec;
    spec.seconds = 2.6;
    spec.width = 160;
    spec.height = 120;
    spec.videoCodec = "flv1";
    spec.audioCodec = "libmp3lame";
    const auto clip = Clip("clip.swf", spec);
    const double seconds = QueryMediaInfoDuration(media_fixtures::Wide(clip));
    // Between 2 and 3 s the cut to whole seconds can give just 2, so the 2,000,000 µs below is
    // exact even if the clip isn't quite 2.6 s long.
    ASSERT_GT(seconds, 2.0);
    ASSERT_LT(seconds, 3.0);

    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(clip.string(), nullptr), 0) << demuxer.error.message;
    ASSERT_STREQ(demuxer.formatContext->iformat->name, "swf");
    EXPECT_EQ(demuxer.formatContext->duration, 2000000);
    for (unsigned i = 0; i < demuxer.formatContext->nb_streams; ++i) {
        const AVStream* stream = demuxer.formatContext->streams[i];
        // The streams must state the same length as the file, each in its own time base.
        EXPECT_EQ(av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q), 2000000);
    }
}

}  // namespace
