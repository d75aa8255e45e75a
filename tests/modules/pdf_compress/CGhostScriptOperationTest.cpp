#include "CGhostScriptOperation.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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
        return CGhostScriptOperation::OnStdout(chunk);
    }
    std::vector<std::string> stdoutChunks;
};

// Runs a PostScript fragment with SAFER on and no display.
int RunPostScript(CGhostScriptOperation& op, const std::string& program) {
    return op.Run({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-c", program.c_str()});
}

class CGhostScriptOperationTest : public testing::Test {
protected:
    void SetUp() override { gs_test::UseBuiltWorker(); }
    void TearDown() override { gs_test::UseBuiltWorker(); }
};

TEST_F(CGhostScriptOperationTest, CollectsOutputAndReturnsZero) {
    CGhostScriptOperation op;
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
    EXPECT_GT(code, gsworker::kWorkerLost);
    EXPECT_NE(op.stdoutText.find("undefined"), std::string::npos) << op.stdoutText << op.stderrText;
}

TEST_F(CGhostScriptOperationTest, EveryRunStartsClean) {
    CGhostScriptOperation op;
    ASSERT_EQ(RunPostScript(op, "(first) print flush"), 0);
    op.cancel = true;  // a stale cancel does not stop the next run
    ASSERT_EQ(RunPostScript(op, "(second) print flush"), 0);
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
    EXPECT_EQ(run.get(), gsworker::kWorkerLost);
}

}  // namespace
