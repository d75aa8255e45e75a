#include "MediaInfoQuery.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "MediaInfoTestSupport.h"
#include "TempDir.h"

using media_fixtures::MediaFixture;
using media_fixtures::ScopedMissingMediaInfo;
using media_fixtures::Wide;

namespace {

class MediaInfoQueryTest : public MediaFixture {};

}  // namespace

TEST(ParseClockDurationTest, ReadsHoursMinutesAndSeconds) {
    const struct {
        const wchar_t* text;
        double want;
    } kCases[] = {
        {L"00:01:30.5", 90.5},
        {L"00:00:02.000", 2.0},
        {L"01:00:00.000", 3600.0},
        {L"10:20:30.25", 37230.25},
        {L"", 0.0},
        {L"42.5", 42.5},      // no ':': seconds
        {L"1:30", 3630.0},    // one ':': hours, then seconds
        {L"x:05:01", 301.0},  // no number: 0
        {L"2:xx:3", 7203.0},
        {L" 1:2:3", 3723.0},  // leading blanks are skipped like wcstod
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_DOUBLE_EQ(ParseClockDuration(c.text), c.want);
    }
}

TEST_F(MediaInfoQueryTest, ReadsDurationAndBitRatesOfAClipWithAChineseName) {
    media_fixtures::ClipSpec spec;
    spec.videoCodec = "libx264";
    spec.audioCodec = "aac";
    spec.extraArgs = {"-b:a", "128k", "-b:v", "400k"};
    const auto clip = Clip("两秒 片段.mp4", spec);
    const std::wstring path = Wide(clip);
    EXPECT_NEAR(QueryMediaInfoDuration(path), 2.0, 0.05);
    EXPECT_GT(QueryMediaInfoAudioBitRate(path), 0.0);
    EXPECT_GT(QueryMediaInfoVideoBitRate(path), 0);
    // A second query opens the file anew and agrees.
    EXPECT_NEAR(QueryMediaInfoDuration(path), 2.0, 0.05);
}

TEST_F(MediaInfoQueryTest, StreamsThatAreAbsentOrFilesThatAreNotMediaGiveZero) {
    media_fixtures::ClipSpec audioOnly;
    audioOnly.video = false;
    const auto clip = Clip("tone.mp3", audioOnly);
    EXPECT_EQ(QueryMediaInfoVideoBitRate(Wide(clip)), 0);
    EXPECT_GT(QueryMediaInfoAudioBitRate(Wide(clip)), 0.0);

    const auto text = PathIn("notes.mp4");
    { std::ofstream(text) << "not a video"; }
    for (const auto& path : {text, PathIn("missing.mp4"), Dir()}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(QueryMediaInfoDuration(Wide(path)), 0.0);
        EXPECT_EQ(QueryMediaInfoAudioBitRate(Wide(path)), 0.0);
        EXPECT_EQ(QueryMediaInfoVideoBitRate(Wide(path)), 0);
    }
}

TEST_F(MediaInfoQueryTest, EveryQueryGivesZeroWithoutTheLibrary) {
    const auto clip = Clip("clip.mp4");
    {
        ScopedMissingMediaInfo missing;
        EXPECT_EQ(QueryMediaInfoDuration(Wide(clip)), 0.0);
        EXPECT_EQ(QueryMediaInfoAudioBitRate(Wide(clip)), 0.0);
        EXPECT_EQ(QueryMediaInfoVideoBitRate(Wide(clip)), 0);
    }
    // The real library answers again once it is found.
    EXPECT_NEAR(QueryMediaInfoDuration(Wide(clip)), 2.0, 0.05);
}

// The library opens by name: a FIFO named like a clip is never handed to it.
TEST_F(MediaInfoQueryTest, AFifoGivesZeroWithoutWaitingForAWriter) {
    const auto fifo = PathIn("pipe.mp4");
    double duration = -1;
    EXPECT_TRUE(media_fixtures::ReturnsWithoutAWriter(fifo, [&] { duration = QueryMediaInfoDuration(Wide(fifo)); }));
    EXPECT_EQ(duration, 0.0);
}

// MediaInfo allocates and loops by the counts and sizes a header states: an MP4 edit list or
// time table of 4 billion entries kept it busy for minutes and gigabytes, as a compressed SWF
// stating 4 GB did. Each query answers within the prober's memory, watched from this process
// (which nothing caps), whatever the file states, and the next query is answered.
TEST_F(MediaInfoQueryTest, EveryQueryAnswersWithinItsMemoryWhateverAHeaderStates) {
    media_fixtures::ClipSpec spec = media_fixtures::SmallSwfSpec();
    const std::string swf = testing_support::TempDir::ReadFile(Clip("clip.swf", spec));
    spec.extraArgs = {"-c:v", "libx264", "-c:a", "aac"};
    const auto clip = Clip("clip.mp4", spec);
    const std::string mp4 = testing_support::TempDir::ReadFile(clip);
    const std::string ones(4, '\xFF');
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
    } kCases[] = {
        {"MP4 edit count", ".mp4", media_fixtures::Restated(mp4, "elst", 8, ones)},
        {"MP4 time-to-sample count", ".mp4", media_fixtures::Restated(mp4, "stts", 8, ones)},
        {"compressed SWF length past the end", ".swf", media_fixtures::StatingFourGigabytes(swf)},
    };
    ASSERT_NEAR(QueryMediaInfoDuration(Wide(clip)), 2.0, 0.05);
    const uint64_t bound = media_fixtures::AddressSpaceOf(MediaInfoProber::Shared().ProberId()) +
                           MediaInfoProber::kMemory + (uint64_t(64) << 20);
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto file = PathIn("crafted-" + std::to_string(n++) + c.extension);
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_TRUE(media_fixtures::ProberStaysWithin(bound, [&] { QueryMediaInfoDuration(Wide(file)); }))
            << "the query took more than its memory";
        EXPECT_NEAR(QueryMediaInfoDuration(Wide(clip)), 2.0, 0.05);
    }
}
