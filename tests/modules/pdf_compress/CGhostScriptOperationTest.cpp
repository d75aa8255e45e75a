/*
 * Runs Ghostscript jobs through CGhostScriptOperation and checks the path to a child worker
 * process and back: output returns chunk by chunk, the result as a code, and a worker that ends
 * without a result gives kWorkerLost. Run blocks until the job is over, so tests that stop a job
 * start it on a second thread. The worker path outlives a single operation, which is why the
 * fixture sets it again around each test. Two further tests start the worker program directly and
 * check its exit status and the records it writes.
 */
#include "CGhostScriptOperation.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "GsTestSupport.h"
#include "GsWorkerProtocol.h"
#include "ProcessScratch.h"
#include "TempDir.h"

namespace {


// Keeps every chunk as it arrived.
class ChunkRecorder : public CGhostScriptOperation {
public:
    int OnStdout(const std::string& chunk) override {
        stdoutChunks.push_back(chunk);
        // The base class still gets the chunk, so stdoutText fills as in a plain run, and its
        // return value is passed on unchanged.
        return CGhostScriptOperation::OnStdout(chunk);
    }
    std::vector<std::string> stdoutChunks;
};

// Runs a PostScript fragment with SAFER on and no display.
int RunPostScript(CGhostScriptOperation& op, const std::string& program) {
    // With -dBATCH Ghostscript ends after the fragment instead of going on to its interactive
    // prompt.
    return op.Run({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-c", program.c_str()});
}

class CGhostScriptOperationTest : public testing::Test {
protected:
    void SetUp() override { gs_test::UseBuiltWorker(); }
    // Done again here so that a test that set another worker path or left a ready worker hands
    // neither to the next test.
    void TearDown() override { gs_test::UseBuiltWorker(); }
};

TEST_F(CGhostScriptOperationTest, CollectsOutputAndReturnsZero) {
    CGhostScriptOperation op;
    // The doubled backslash leaves the escape to PostScript, which turns it into the line feed
    // expected below.
    EXPECT_EQ(RunPostScript(op, "(hello 中文\\n) print flush"), 0);
    EXPECT_EQ(op.stdoutText, "hello 中文\n");
    EXPECT_EQ(op.stderrText, "");
}

TEST_F(CGhostScriptOperationTest, EachFlushArrivesAsItsOwnChunk) {
    ChunkRecorder op;
    ASSERT_EQ(RunPostScript(op, "(Page 1\\n) print flush (Page 2\\n) print flush (Page 3\\n) print flush"), 0);
    EXPECT_EQ(op.stdoutChunks, (std::vector<std::string>{"Page 1\n", "Page 2\n", "Page 3\n"}));
}

TEST_F(CGhostScriptOperationTest, PostScriptErrorsGiveGhostscriptsCode) {
    CGhostScriptOperation op;
    const int code = RunPostScript(op, "nosuchoperator");
    EXPECT_LT(code, 0);
    // The code is negative yet above kWorkerLost, so a PostScript error can be told from a lost
    // worker. The error's name arrives on standard output.
    EXPECT_GT(code, gsworker::kWorkerLost);
    EXPECT_NE(op.stdoutText.find("undefined"), std::string::npos) << op.stdoutText << op.stderrText;
}

TEST_F(CGhostScriptOperationTest, EveryRunStartsClean) {
    CGhostScriptOperation op;
    ASSERT_EQ(RunPostScript(op, "(first) print flush"), 0);
    op.cancel = true;  // a stale cancel does not stop the next run
    ASSERT_EQ(RunPostScript(op, "(second) print flush"), 0);
    // Text kept from the first run would make this "firstsecond".
    EXPECT_EQ(op.stdoutText, "second");
}

TEST_F(CGhostScriptOperationTest, EachRunHasItsOwnScratchFolderInTheProcessScratchSpace) {
    testing_support::TempDir dir;
    const std::filesystem::path seen = dir.path() / "seen.txt";
    std::string records;
    gsworker::AppendRecord(records, gsworker::kResultRecord, gsworker::ResultPayload(0));
    // The worker's second argument is the folder it hands Ghostscript as TMPDIR.
    const gs_test::StandInWorker worker(records, "[ -d \"$2\" ] && printf '%s' \"$2\" >> '" + seen.string() + "'");
    const std::filesystem::path root = win32::ProcessScratchDir();
    // An empty root would equal the parent of an empty path, and the check below would then pass
    // even if the worker had seen no folder.
    ASSERT_FALSE(root.empty());
    std::vector<std::filesystem::path> folders;
    for (int run = 0; run < 2; ++run) {
        CGhostScriptOperation op;
        ASSERT_EQ(op.Run({"gs"}), 0);
        const std::filesystem::path folder = testing_support::TempDir::ReadFile(seen);
        std::filesystem::remove(seen);
        EXPECT_EQ(folder.parent_path(), root);
        EXPECT_FALSE(std::filesystem::exists(folder));  // removed after the run
        folders.push_back(folder);
    }
    EXPECT_NE(folders[0], folders[1]);
}

TEST(GsWorkerProgramTest, AWorkerWhoseDriverIsGoneEndsWithoutRunning) {
    // The driver names itself; a worker started by someone else (the driver died and the
    // worker was handed on before it could tie its end to the driver's) runs nothing.
    const struct {
        // The process id given to the worker as its driver. The worker's real parent is this test,
        // so getpid() matches and the job runs; getppid() names the test's own parent, so the
        // worker ends with status 4 and prints nothing of the job.
        pid_t named;
        int status;
        bool ran;
    } kCases[] = {{getpid(), 0, true}, {getppid(), 4, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.named);
        std::string output;
        const int status = testing_support::RunProgramCapture(
            {PELLORA_GSWORKER_PATH, std::to_string(c.named), "", "gs", "-q", "-dNODISPLAY", "-dBATCH", "-c", "(ran) print"},
            output);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(output.find("ran") != std::string::npos, c.ran) << output;
    }
}

TEST(GsWorkerProgramTest, AReadyWorkerSaysSoThenRunsTheJobFromItsInput) {
    using gsworker::AppendRecord;
    std::string job;
    AppendRecord(job, gsworker::kJobRecord,
                 gsworker::JobPayload({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-c", "(ran) print flush"}));
    // With no job on its command line the worker first writes a ready record, then waits for the
    // job on standard input, so every row's output begins with that record.
    std::string ready, ran;
    AppendRecord(ready, gsworker::kReadyRecord, "");
    AppendRecord(ran, gsworker::kStdoutRecord, "ran");
    AppendRecord(ran, gsworker::kResultRecord, gsworker::ResultPayload(0));
    const struct {
        const char* what;
        // What the worker reads. A whole job record is run; an early end, a record one byte short
        // and a record of another kind all end with status 5 and no output after the ready record.
        // The last row gives its length explicitly because a plain literal would stop at the first
        // zero byte.
        std::string input;
        int status;
        std::string output;
    } kCases[] = {
        {"a job", job, 0, ready + ran},
        {"input ends first", "", 5, ready},
        {"input ends inside the job", job.substr(0, job.size() - 1), 5, ready},
        {"another record", std::string("O\0\0\0\0", 5), 5, ready},
    };
    testing_support::TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path input = dir.WriteFile("input.bin", c.input);
        // The shell hands its place to the worker, so this test stays its parent.
        std::string output;
        // The paths are passed as positional parameters, so the shell does not split or interpret
        // them. The worker becomes $0, the process id $1 and the input file $2.
        const int status = testing_support::RunProgramCapture(
            {"/bin/sh", "-c", "exec \"$0\" \"$1\" '' < \"$2\"", PELLORA_GSWORKER_PATH, std::to_string(getpid()),
             input.string()},
            output);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(output, c.output);
    }
}

// Tells when Ghostscript's first output came.
class StartRecorder : public CGhostScriptOperation {
public:
    int OnStdout(const std::string& chunk) override {
        started = true;
        return CGhostScriptOperation::OnStdout(chunk);
    }
    // Atomic because the run sets it on its own thread while the test polls it.
    std::atomic<bool> started{false};
};

// Runs a first job asking for a ready worker; the job's worker has ended then, so the one
// child left is the ready worker, started beside it for the next job.
std::optional<pid_t> RunLeavingAReadyWorker(CGhostScriptOperation& op) {
    // The flag stays set on the operation, so later runs of it also leave a ready worker behind.
    op.keepWorkerReady = true;
    if (RunPostScript(op, "(first) print flush") != 0) return std::nullopt;
    // This is empty too when no child is found, so callers check the result before they use the
    // process id.
    return gs_test::FindWorkerChild();
}

TEST_F(CGhostScriptOperationTest, AReadyWorkerServesTheNextRunOnTheSameThread) {
    CGhostScriptOperation op;
    const std::optional<pid_t> ready = RunLeavingAReadyWorker(op);
    ASSERT_TRUE(ready);
    ASSERT_EQ(RunPostScript(op, "(second) print flush"), 0);
    EXPECT_EQ(op.stdoutText, "second");
    EXPECT_FALSE(gs_test::ReadProcessStat(*ready));  // it ran that job and was reaped
    const std::optional<pid_t> next = gs_test::FindWorkerChild();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, *ready);
    // Another worker program: the ready one goes.
    gs_test::UseBuiltWorker();
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

TEST_F(CGhostScriptOperationTest, AStopLeavesNoReadyWorkerEither) {
    StartRecorder op;
    op.keepWorkerReady = true;
    // The fragment prints once and then loops for ever. Its output shows that the job is running,
    // so the cancel below comes after Run has cleared the flag and is not lost.
    auto run = std::async(std::launch::async, [&] { return RunPostScript(op, "(started\\n) print flush { } loop"); });
    while (!op.started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    op.cancel = true;
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(run.get(), gsworker::kWorkerLost);
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

TEST_F(CGhostScriptOperationTest, AReadyWorkerKilledMeanwhileGivesWayToANewOne) {
    CGhostScriptOperation op;
    const std::optional<pid_t> ready = RunLeavingAReadyWorker(op);
    ASSERT_TRUE(ready);
    // kill returns once the signal is sent, not once the process has ended. The loop below polls
    // until the state is Z or the process entry is gone.
    ASSERT_EQ(kill(*ready, SIGKILL), 0);
    // Gone, not reaped yet: it can take no job.
    for (auto stat = gs_test::ReadProcessStat(*ready); stat && stat->state != 'Z';
         stat = gs_test::ReadProcessStat(*ready)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(RunPostScript(op, "(second) print flush"), 0);
    EXPECT_EQ(op.stdoutText, "second");
    gs_test::UseBuiltWorker();
}

// A child inherits environment, umask and limits when it starts, and later changes in the parent
// do not reach it. A ready worker started before the change would therefore run the job under the
// old state. Each row changes one of the three between two runs and checks for an effect that a
// worker started afterwards shows.
TEST_F(CGhostScriptOperationTest, AReadyWorkerStartedUnderAnotherStateIsNotUsed) {
    namespace fs = std::filesystem;
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "written.txt";
    const std::string write =
        "(" + file.string() + ") (w) file dup (" + std::string(200, 'x') + ") writestring closefile";
    // SAFER refuses file writes outside the permitted paths, so the job needs this for its target
    // folder.
    const std::string permit = "--permit-file-write=" + dir.path().string() + "/*";
    using Undo = std::shared_ptr<void>;
    const struct {
        const char* what;
        std::function<Undo()> change;  // what the second run starts under, until the result goes
        // Two rows refer to `write`. The literal in the first row makes a temporary, which lives
        // as long as the array because it is bound in aggregate initialisation.
        const std::string& program;
        std::function<void(int code, const std::string& output)> check;
    } kCases[] = {
        {"environment",
         [] {
             ::setenv("GS_OPTIONS", "-dSEENBYGHOSTSCRIPT", 1);
             // A shared_ptr calls its deleter even when it holds a null pointer, so this serves as
             // a guard that undoes the change when the last copy goes.
             return Undo(nullptr, [](void*) { ::unsetenv("GS_OPTIONS"); });
         },
         "/SEENBYGHOSTSCRIPT where { pop (seen) } { (unseen) } ifelse print flush",
         [](int code, const std::string& output) {
             EXPECT_EQ(code, 0);
             EXPECT_EQ(output, "seen");
         }},
        {"umask",
         [] {
             const mode_t old = ::umask(077);
             return Undo(nullptr, [old](void*) { ::umask(old); });
         },
         write,
         [&file](int code, const std::string&) {
             EXPECT_EQ(code, 0);
             // A new file asks for 0666, and the mask 077 leaves 0600. Under a mask of 022 it
             // would have been 0644.
             EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"file-size limit", [] { return Undo(std::make_shared<gs_test::ScopedFileSizeLimit>(100)); }, write,
         [](int code, const std::string&) { EXPECT_NE(code, 0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A file that exists keeps its mode when it is opened for writing again, so each row
        // starts without one.
        fs::remove(file);
        CGhostScriptOperation op;
        ASSERT_TRUE(RunLeavingAReadyWorker(op));
        {
            // Lives to the end of this block, so the change covers both the run and its check and
            // is undone before the next row.
            const Undo undo = c.change();
            const int code = op.Run({"gs", "-q", "-dNODISPLAY", "-dBATCH", permit.c_str(), "-c", c.program.c_str()});
            c.check(code, op.stdoutText);
        }
        // The second run may leave a ready worker started under the changed state, which must not
        // reach the next row.
        gs_test::UseBuiltWorker();
    }
}

TEST_F(CGhostScriptOperationTest, MissingWorkerIsReported) {
    CGhostScriptOperation::SetWorkerPath(L"/nonexistent/folder/gsworker");
    CGhostScriptOperation op;
    EXPECT_EQ(RunPostScript(op, "(x) print"), gsworker::kWorkerNotStarted);
}

TEST_F(CGhostScriptOperationTest, ProgramsThatSpeakNoRecordsAreLost) {
    for (const wchar_t* program : {L"/bin/true", L"/bin/echo"}) {
        SCOPED_TRACE(win32::EncodeUtf8(program));
        CGhostScriptOperation::SetWorkerPath(program);
        CGhostScriptOperation op;
        EXPECT_EQ(RunPostScript(op, "(x) print"), gsworker::kWorkerLost);
        // The first program writes nothing, the second writes bytes that form no record; neither
        // may show up as Ghostscript output.
        EXPECT_EQ(op.stdoutText, "");
    }
}

TEST_F(CGhostScriptOperationTest, CancelStopsAnEndlessJobAtOnce) {
    CGhostScriptOperation op;
    auto run = std::async(std::launch::async, [&] {
        return RunPostScript(op, "(started\\n) print flush { } loop");
    });
    // Run clears `cancel` before it starts the worker: wait until the worker runs.
    while (!gs_test::FindWorkerChild()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    op.cancel = true;
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(run.get(), gsworker::kWorkerLost);
    EXPECT_FALSE(gs_test::FindWorkerChild());  // killed and reaped
}

TEST_F(CGhostScriptOperationTest, WorkerKilledFromOutsideIsLost) {
    CGhostScriptOperation op;
    auto run = std::async(std::launch::async, [&] { return RunPostScript(op, "{ } loop"); });
    std::optional<pid_t> worker;
    while (!(worker = gs_test::FindWorkerChild())) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(*worker, SIGKILL), 0);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // This is the same code as after a cancel, so the code alone does not tell the two apart.
    EXPECT_EQ(run.get(), gsworker::kWorkerLost);
}

}  // namespace
