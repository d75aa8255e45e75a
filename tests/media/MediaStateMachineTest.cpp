/*
 * Runs whole conversions through MediaStateMachine on small clips and judges them from three
 * sides: the return value with its error record, the state steps seen by a hook, and the streams
 * ffprobe finds in the output. RunMachine is the common path: it attaches a RecordingHook, runs
 * the machine to its end and hands back copies of what the tests read. Tests that care about order
 * compare positions in the hook's list of steps; the others look only at the finished file and the
 * counters.
 */
#include "MediaStateMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MCDeMuxerBase.h"
#include "MediaFixtures.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;

// Every step the machine is about to take: (previous, current).
class RecordingHook : public IStateMachineHook {
public:
    void StatePrepare(MediaStateMachine* m) override {
        // The size is read before the step is appended below, so the stored number is this step's
        // own index in steps. The slot test keeps out the same pair of states taken for another
        // stream type.
        if (m->previousState == kStateDeCode && m->currentState == kStateConvert && m->slotIndex == AVMEDIA_TYPE_VIDEO)
            videoConverts.push_back(steps.size());
        steps.emplace_back(m->previousState, m->currentState);
    }
    // Finds the pair at any position, for checks where only the occurrence of a step matters and
    // not its place.
    bool Saw(int previous, int current) const {
        for (const auto& s : steps)
            if (s.first == previous && s.second == current) return true;
        return false;
    }
    std::vector<std::pair<int, int>> steps;
    std::vector<size_t> videoConverts;  // step numbers at which a picture went to Convert
};

// Holds what a test needs after the run, because the machine itself is local to RunMachine and
// gone when that returns.
struct MachineRun {
    int result = 0;
    RecordingHook hook;
    EngineError error;
    int64_t bytesRead = 0;
};

// Takes the options by value, so hardware use can be switched off here without changing the
// caller's copy. The hook must be attached before Run, or the first steps would go unrecorded. The
// machine is given the address of run.hook, so run is declared first and outlives it.
MachineRun RunMachine(const std::filesystem::path& in, const std::filesystem::path& out, EngineOptions options = {}) {
    MachineRun run;
    options.useHardware = false;
    MediaStateMachine machine(options, in.string(), out.string());
    machine.hook = &run.hook;
    run.result = machine.Run();
    run.error = machine.error;
    run.bytesRead = machine.bytesRead;
    return run;
}

// Adds up the packet sizes of all streams, which ffprobe prints one to a line. A blank line counts
// as 0, because atoll finds no digits in it.
int64_t PacketBytes(const std::filesystem::path& file) {
    std::string out;
    EXPECT_TRUE(media_fixtures::RunFfprobe({"-show_entries", "packet=size", "-of", "csv=p=0", file.string()}, out));
    int64_t sum = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) sum += std::atoll(line.c_str());
    return sum;
}

class MediaStateMachineTest : public MediaFixture {};

}  // namespace

TEST_F(MediaStateMachineTest, FirstReadAtEndOfFileGoesToFlushAndWritesTheTrailer) {
    const auto empty = PathIn("empty.wav");
    // A length of 0 seconds gives a WAV file without samples, so the first read already meets the
    // end of the input.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "sine", "-t", "0", empty.string()}));
    const auto out = PathIn("empty.m4a");
    const MachineRun run = RunMachine(empty, out);
    EXPECT_EQ(run.result, 0) << run.error.message;
    // Stops the test here if there are fewer than three steps, since the next lines index steps 0
    // to 2.
    ASSERT_GE(run.hook.steps.size(), 3u);
    // The first recorded step has kStateError as its previous state; that is where the machine
    // stands before Init, not a sign of failure.
    EXPECT_EQ(run.hook.steps[0], std::make_pair(int(kStateError), int(kStateInit)));
    EXPECT_EQ(run.hook.steps[1], std::make_pair(int(kStateInit), int(kStateDeMux)));
    EXPECT_EQ(run.hook.steps[2], std::make_pair(int(kStateDeMux), int(kStateFlush)));
    EXPECT_EQ(run.hook.steps.back().second, int(kStateEnd));
    EXPECT_FALSE(run.hook.Saw(kStateConvert, kStateEnCode));
    EXPECT_GT(std::filesystem::file_size(out), 0u);
}

TEST_F(MediaStateMachineTest, SecondAudioTrackIsCountedAndDropped) {
    const auto clip = Clip("one.mkv", ClipSpec{});
    const auto two = PathIn("two tracks.mkv");
    // Mapping 0:a twice with stream copy gives one video and two equal audio tracks.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-i", clip.string(), "-map", "0:v", "-map", "0:a", "-map", "0:a", "-c", "copy",
                                           two.string()}));
    const auto out = PathIn("out.mkv");
    const MachineRun run = RunMachine(two, out);
    EXPECT_EQ(run.result, 0) << run.error.message;
    // The input sum covers all three tracks, so the dropped track's packets must be in bytesRead
    // too, although the output has just one audio stream.
    EXPECT_EQ(run.bytesRead, PacketBytes(two));
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video", "audio"}));
}

TEST_F(MediaStateMachineTest, CorruptBytesMidFileAreSkippedAndTheRunGoesOn) {
    ClipSpec spec;
    spec.format = "mpegts";
    spec.seconds = 3;
    const auto ts = Clip("damaged.ts", spec);
    {
        // Opening with both in and out keeps the present content; out alone would empty the file.
        // The enclosing block closes the stream, so the bytes are on disk before the machine opens
        // the clip.
        std::fstream f(ts, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::filesystem::file_size(ts) / 2);
        // Transport stream packets are 188 bytes long, so 4000 bytes overwrite about 21 of them in
        // place and the file keeps its size.
        const std::string junk(4000, '\x5a');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    const auto out = PathIn("out.mp4");
    const MachineRun run = RunMachine(ts, out);
    EXPECT_EQ(run.result, 0) << run.error.function << " " << run.error.message;
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video", "audio"}));
    // The half second of tolerance leaves room for frames lost with the damaged packets.
    EXPECT_NEAR(media_fixtures::ProbeDuration(out), 3.0, 0.5);
}

TEST_F(MediaStateMachineTest, EncoderFailureReportsTheEncodersOwnRecord) {
    const auto clip = Clip("clip.mp4", ClipSpec{});
    EngineOptions options;
    options.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H263;  // H.263 has no 320 x 240 picture
    const MachineRun run = RunMachine(clip, PathIn("h263.avi"), options);
    EXPECT_LT(run.result, 0);
    // The function name shows that the record came from the encoder and was passed up to the
    // machine's own error.
    EXPECT_EQ(run.error.function, "MCEnCoderBase::InitEnCoder");
    EXPECT_TRUE(run.error.HasError());
}

TEST_F(MediaStateMachineTest, CoverPictureIsDecodedOnceAtFlush) {
    const auto source = PathIn("song.mp3");
    ASSERT_TRUE(media_fixtures::MakeCoverClip(source, 1.0, false));
    const auto out = PathIn("copy of song.mp3");
    const MachineRun run = RunMachine(source, out);
    EXPECT_EQ(run.result, 0) << run.error.function << " " << run.error.message;
    // Video frames reach Convert only after the input has ended.
    size_t flushAt = run.hook.steps.size();
    // flushAt starts as the number of steps, which no index can reach, so the ASSERT_LT below
    // fails if the DeMux to Flush step never came.
    for (size_t i = 0; i < run.hook.steps.size(); ++i) {
        if (run.hook.steps[i] == std::make_pair(int(kStateDeMux), int(kStateFlush))) {
            flushAt = i;
            break;
        }
    }
    ASSERT_LT(flushAt, run.hook.steps.size());
    // Exactly one picture may be converted; this is asserted first because the next line reads
    // element 0.
    ASSERT_EQ(run.hook.videoConverts.size(), 1u);
    EXPECT_GT(run.hook.videoConverts[0], flushAt);
    EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"audio", "video"}));
    std::string disposition;
    ASSERT_TRUE(media_fixtures::RunFfprobe(
        {"-select_streams", "v", "-show_entries", "stream_disposition=attached_pic", "-of", "csv=p=0", out.string()},
        disposition));
    // Only the first character is compared, as ffprobe ends its output with a line break.
    EXPECT_EQ(disposition.substr(0, 1), "1");
}
