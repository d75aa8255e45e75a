#include "MediaInfoProber.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "MediaInfoTestSupport.h"
#include "MediaProberProtocol.h"
#include "ProcessTable.h"
#include "TempDir.h"
#include "Utf.h"

using media_fixtures::AddressSpaceOf;
using media_fixtures::MediaFixture;
using media_fixtures::Wide;

namespace {

constexpr int kGeneral = 0;

// True once the process has ended (reaped or not).
bool HasEnded(int pid) {
    const auto stat = testing_support::ReadProcessStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

// Waits, a bounded number of short steps, for the process to end.
bool WaitUntilEnded(int pid) {
    for (int step = 0; step < 3000; ++step) {
        if (HasEnded(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The signals a process catches, from /proc.
uint64_t CaughtSignals(int pid) {
    const std::string field = media_fixtures::StatusField(pid, "SigCgt:");
    return field.empty() ? 0 : std::stoull(field, nullptr, 16);
}

std::atomic<int> g_termsSeen{0};
void CountTerm(int) { ++g_termsSeen; }

class MediaInfoProberTest : public MediaFixture {
protected:
    void TearDown() override {
        Prober().SetLimits(MediaInfoProber::kMemory, MediaInfoProber::kDeadline);
        Prober().SetProgramPath(Wide(PELLORA_MEDIAPROBER_PATH));
        Prober().Stop();
    }

    static MediaInfoProber& Prober() { return MediaInfoProber::Shared(); }

    std::wstring AskDuration(const fs::path& file) { return Prober().Ask(kGeneral, L"Duration/String3", Wide(file)); }

    // A stand-in prober `name` that runs the python `body`, which reads each question with
    // question() (its number's bytes and "about " and its path; None, None at the input's end)
    // and makes an answer's record with answer(number, text). It ends with the thread that
    // started it, as the real one does.
    fs::path ScriptedProber(const std::string& name, const std::string& body) {
        const fs::path script = PathIn(name);
        std::ofstream(script) << "#!/usr/bin/python3\n"
                                 "import ctypes, signal, sys, time\n"
                                 "ctypes.CDLL(None).prctl(1, signal.SIGKILL)\n"
                                 "def answer(number, text):\n"
                                 "    payload = number + text.encode('utf-32-le')\n"
                                 "    return b'A' + len(payload).to_bytes(4, 'little') + payload\n"
                                 "def question():\n"
                                 "    header = sys.stdin.buffer.read(5)\n"
                                 "    if len(header) < 5:\n"
                                 "        return None, None\n"
                                 "    payload = sys.stdin.buffer.read(int.from_bytes(header[1:5], 'little'))\n"
                                 "    return payload[0:4], 'about ' + payload[5:].decode('utf-32-le').split('\\0')[1]\n"
                              << body;
        ::chmod(script.c_str(), 0755);
        return script;
    }

    // A stand-in prober that reads nothing and answers "late" after `steps` steps of 0.1 s: a
    // driver that waits past its deadline takes that answer.
    fs::path LateProber(int steps) {
        const fs::path script = PathIn("late-prober");
        std::ofstream(script) << "#!/usr/bin/python3\n"
                                 "import sys, time\n"
                                 "for _ in range("
                              << steps
                              << "):\n"
                                 "    time.sleep(0.1)\n"
                                 "answer = 'late'.encode('utf-32-le')\n"
                                 "sys.stdout.buffer.write(b'A' + len(answer).to_bytes(4, 'little') + answer)\n"
                                 "sys.stdout.flush()\n"
                                 "time.sleep(600)\n";
        ::chmod(script.c_str(), 0755);
        return script;
    }
};

}  // namespace

TEST_F(MediaInfoProberTest, OneProberAnswersQuestionAfterQuestion) {
    const fs::path clip = Clip("clip.mkv");
    // A descriptor of this process that a child would inherit were it not started clean.
    const int held = ::open(clip.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    Prober().Stop();
    const int starts = Prober().Starts();
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    const int prober = Prober().ProberId();
    EXPECT_GT(prober, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    EXPECT_EQ(Prober().Starts(), starts + 1);
    EXPECT_EQ(Prober().ProberId(), prober);
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kAnswered);
    // A program of its own, started by exec: it runs the prober, not this process's image.
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(fs::read_symlink("/proc/" + std::to_string(prober) + "/exe", ec),
                               PELLORA_MEDIAPROBER_PATH, ec));
    // It holds its pipes and /dev/null, nothing of this process's.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(prober) + "/fd")) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        EXPECT_TRUE(target.rfind("pipe:", 0) == 0 || target == "/dev/null") << entry.path() << " -> " << target;
    }
    ::close(held);
}

// The prober keeps the file of the last question open for the next one about it; a file put in
// its place meanwhile is read anew.
TEST_F(MediaInfoProberTest, AFileReplacedBetweenQuestionsIsReadAnew) {
    const fs::path clip = Clip("clip.mkv");
    media_fixtures::ClipSpec longer;
    longer.seconds = 3;
    const fs::path other = Clip("other.mkv", longer);
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    fs::rename(other, clip);
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:03");
}

// MediaInfo grows by what a compressed SWF states (4 GB here). The prober is watched from this
// process, which no cap bounds: were its own cap missing, the watch stops it as it passes the cap
// and the test fails within seconds.
TEST_F(MediaInfoProberTest, AQuestionPastTheMemoryCapAnswersNothingAndTheNextStartsANewProber) {
    const std::string swf = testing_support::TempDir::ReadFile(Clip("clip.swf", media_fixtures::SmallSwfSpec()));
    const fs::path crafted = PathIn("crafted.swf");
    std::ofstream(crafted, std::ios::binary) << media_fixtures::StatingFourGigabytes(swf);
    const fs::path clip = Clip("clip.mkv");

    // Only the cap may end the question: its deadline is far off.
    Prober().SetLimits(MediaInfoProber::kMemory, std::chrono::minutes(10));
    ASSERT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    const int first = Prober().ProberId();
    const uint64_t bound = AddressSpaceOf(first) + MediaInfoProber::kMemory + (uint64_t(64) << 20);

    std::wstring answer = L"none yet";
    EXPECT_TRUE(media_fixtures::ProberStaysWithin(bound, [&] { answer = AskDuration(crafted); }))
        << "the prober grew past its cap";
    EXPECT_EQ(answer, L"");
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kLost);
    EXPECT_TRUE(HasEnded(first));

    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    EXPECT_NE(Prober().ProberId(), first);
    EXPECT_NE(Prober().ProberId(), 0);
}

// A prober that does not answer is ended at the question's deadline. The stand-in answers late
// after a count of steps far past that deadline, so a driver without one fails here in seconds.
TEST_F(MediaInfoProberTest, AQuestionPastItsDeadlineAnswersNothingAndTheNextStartsANewProber) {
    const fs::path clip = Clip("clip.mkv");
    Prober().SetProgramPath(Wide(LateProber(150)));
    Prober().SetLimits(MediaInfoProber::kMemory, std::chrono::seconds(1));
    EXPECT_EQ(AskDuration(clip), L"");
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kDeadline);
    EXPECT_EQ(Prober().ProberId(), 0);

    Prober().SetProgramPath(Wide(PELLORA_MEDIAPROBER_PATH));
    Prober().SetLimits(MediaInfoProber::kMemory, MediaInfoProber::kDeadline);
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
}

// A desktop's log-out or a task manager may end the prober alone: that ends only the prober (it
// holds none of this process's handlers), idle or busy, and the next question has a new one.
TEST_F(MediaInfoProberTest, AnEndSignalToTheProberEndsOnlyTheProber) {
    const fs::path clip = Clip("clip.mkv");
    struct sigaction counting {};
    counting.sa_handler = CountTerm;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, &counting, &before), 0);
    g_termsSeen = 0;

    ASSERT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    const int idle = Prober().ProberId();
    EXPECT_EQ(CaughtSignals(idle) & (uint64_t(1) << (SIGTERM - 1)), 0u) << "the prober has a handler of ours";
    ASSERT_EQ(::kill(idle, SIGTERM), 0);
    ASSERT_TRUE(WaitUntilEnded(idle));
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    EXPECT_NE(Prober().ProberId(), idle);

    // Busy: the stand-in holds the question until it is ended.
    Prober().SetProgramPath(Wide(LateProber(150)));
    Prober().Stop();
    std::wstring answer = L"none yet";
    std::thread ask([&] { answer = AskDuration(clip); });
    int busy = 0;
    for (int step = 0; step < 3000 && busy == 0; ++step) {
        busy = Prober().ProberId();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(busy, 0);
    ::kill(busy, SIGTERM);
    ask.join();
    EXPECT_EQ(answer, L"");
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kLost);

    Prober().SetProgramPath(Wide(PELLORA_MEDIAPROBER_PATH));
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    EXPECT_EQ(g_termsSeen, 0);
    ::sigaction(SIGTERM, &before, nullptr);
}

// A stale LD_PRELOAD makes the loader print a line on the prober's standard error before its
// main runs; the video's facts are still listed, as mediainfo lists them there.
TEST_F(MediaInfoProberTest, AStalePreloadLeavesTheAnswers) {
    const fs::path clip = Clip("clip.mkv");
    Prober().Stop();
    const char* old = std::getenv("LD_PRELOAD");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("LD_PRELOAD", "/nonexistent/lib.so", 1);
    const std::wstring answer = AskDuration(clip);
    const MediaInfoProber::Outcome outcome = Prober().LastOutcome();
    if (kept) ::setenv("LD_PRELOAD", kept->c_str(), 1);
    else ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(answer.substr(0, 8), L"00:00:02");
    EXPECT_EQ(outcome, MediaInfoProber::Outcome::kAnswered);
}

// Under an inherited address-space limit of a third of the machine's memory, the prober's cap
// stays within it and it answers.
TEST_F(MediaInfoProberTest, AnInheritedAddressSpaceLimitLeavesTheAnswers) {
    const fs::path clip = Clip("clip.mkv");
    const unsigned long long third = static_cast<unsigned long long>(::sysconf(_SC_PHYS_PAGES)) *
                                     static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) / 3 / 1024;
    const fs::path wrapper = PathIn("limited-prober");
    std::ofstream(wrapper) << "#!/bin/sh\nulimit -v " << third << " || exit 99\nexec '" << PELLORA_MEDIAPROBER_PATH
                           << "' \"$@\"\n";
    ::chmod(wrapper.c_str(), 0755);
    Prober().SetProgramPath(Wide(wrapper));
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kAnswered);
}

// A prober that answers a question twice, at once or just before its next answer, never has
// its answers taken for other questions: a question gets its own answer or none, and the
// prober is replaced.
TEST_F(MediaInfoProberTest, AProberThatAnswersTwiceKeepsItsAnswersOnTheirQuestions) {
    const struct {
        const char* name;
        const char* answers;  // python: the answer records written for one question
        int answered;         // questions of five that have their answer at least
    } kCases[] = {
        // Seen before the next question: that question goes to a new prober.
        {"twice at once", "    out = answer(number, text) + answer(number, text)\n", 5},
        // Seen only as the next question's answer: that question has none.
        {"the last one again first", "    out = (last or b'') + answer(number, text)\n", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path script = ScriptedProber("twice-prober", std::string("last = None\n"
                                                                           "while True:\n"
                                                                           "    number, text = question()\n"
                                                                           "    if number is None:\n"
                                                                           "        break\n") +
                                                                   c.answers +
                                                                   "    sys.stdout.buffer.write(out)\n"
                                                                   "    sys.stdout.flush()\n"
                                                                   "    last = answer(number, text)\n");
        Prober().SetProgramPath(Wide(script));
        Prober().Stop();
        int answered = 0;
        for (const char* file : {"a", "b", "c", "d", "e"}) {
            const std::wstring asked = Wide(PathIn(file));
            const std::wstring answer = Prober().Ask(kGeneral, L"Duration", asked);
            EXPECT_TRUE(answer.empty() || answer == L"about " + asked) << win32::EncodeUtf8(answer) << " for " << file;
            if (!answer.empty()) ++answered;
        }
        EXPECT_GE(answered, c.answered);
    }
}

TEST_F(MediaInfoProberTest, AProberThatCannotStartAnswersNothingUntilItCan) {
    const fs::path clip = Clip("clip.mkv");
    Prober().SetProgramPath(L"/nonexistent/folder/mediaprober");
    EXPECT_EQ(AskDuration(clip), L"");
    EXPECT_EQ(Prober().LastOutcome(), MediaInfoProber::Outcome::kNotStarted);
    Prober().SetProgramPath(Wide(PELLORA_MEDIAPROBER_PATH));
    EXPECT_EQ(AskDuration(clip).substr(0, 8), L"00:00:02");
}

// A child forked while the parent's threads use the prober's locks (its program path's and its
// own) asks through locks of its own: one a parent's thread held at the fork would never be let
// go in the child, which would hang on its first question.
TEST_F(MediaInfoProberTest, AForkedChildAsksWhateverLocksTheParentsThreadsHeldAtTheFork) {
    const fs::path clip = Clip("clip.mkv");
    const std::wstring program = Wide(PELLORA_MEDIAPROBER_PATH);
    std::atomic<bool> done{false};
    std::thread pathUser([&] {
        while (!done) Prober().SetProgramPath(program);
    });
    std::thread limitsUser([&] {
        while (!done) Prober().SetLimits(MediaInfoProber::kMemory, MediaInfoProber::kDeadline);
    });
    int hung = 0, wrong = 0;
    for (int fork = 0; fork < 20 && hung == 0; ++fork) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(3);  // a child stuck on a lock ends by SIGALRM; an answer takes a fraction of that
            _exit(AskDuration(clip).substr(0, 8) == L"00:00:02" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++hung;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ++wrong;
    }
    done = true;
    pathUser.join();
    limitsUser.join();
    EXPECT_EQ(hung, 0) << "a forked child hung on a lock held by a thread of its parent";
    EXPECT_EQ(wrong, 0);
}

// A child forked while a thread of its parent waits with a question for the prober asks through
// a question list of its own: the parent's question, which no one in the child waits for, is
// not put to the child's prober before the child's own (a prober that answers only once would
// leave the child's question unanswered).
TEST_F(MediaInfoProberTest, AForkedChildAsksBeforeAnyQuestionItsParentHoldsOpen) {
    const fs::path clip = Clip("clip.mkv");
    // Answers its first question at once, with its path, and no other.
    const fs::path answersOnce = ScriptedProber("answers-once", "number, text = question()\n"
                                                                "sys.stdout.buffer.write(answer(number, text))\n"
                                                                "sys.stdout.flush()\n"
                                                                "time.sleep(600)\n");
    // The parent's first question holds the serving thread while the second waits behind it.
    Prober().SetProgramPath(Wide(LateProber(600)));
    Prober().SetLimits(MediaInfoProber::kMemory, std::chrono::seconds(120));
    // Waits a bounded number of short steps for `held`.
    const auto until = [](const auto& held) {
        for (int step = 0; step < 3000; ++step) {
            if (held()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    std::wstring served, waiting;
    std::thread first([&] { served = AskDuration(clip); });
    bool holding = until([] { return Prober().ProberId() != 0 && Prober().QuestionsWaiting() == 0; });
    std::thread second([&] { waiting = AskDuration(clip); });
    holding = holding && until([] { return Prober().QuestionsWaiting() == 1; });
    EXPECT_TRUE(holding) << "the parent's second question never waited behind its first";

    const pid_t child = holding ? ::fork() : -1;
    if (child == 0) {
        ::alarm(20);  // a child that never gets its answer ends by SIGALRM
        Prober().SetProgramPath(Wide(answersOnce));
        Prober().SetLimits(MediaInfoProber::kMemory, std::chrono::seconds(3));
        const std::wstring asked = Wide(PathIn("the child's question"));
        const bool answered = Prober().Ask(kGeneral, L"Duration", asked) == L"about " + asked;
        Prober().Stop();
        _exit(answered ? 0 : 1);
    }
    int status = -1;
    if (child > 0) {
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's own question got no answer (wait status " << status << ")";

    // The parent's questions end: the first with its prober, the second through the real one.
    Prober().SetProgramPath(Wide(PELLORA_MEDIAPROBER_PATH));
    const int late = Prober().ProberId();
    if (late > 0) ::kill(late, SIGKILL);
    first.join();
    second.join();
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(waiting.substr(0, 8), L"00:00:02");
}

// The prober program ends at 0 when its input ends, also before a whole record, and at 5 on a
// garbled one: its driver tells a prober it stopped from one that was fed nonsense.
TEST(MediaProberProgramTest, EndsAtZeroWhenItsInputEndsAndAtFiveWhenItIsGarbled) {
    mediaprober::Question question;
    question.parameter = L"Duration";
    question.number = 1;
    question.path = L"/nonexistent/clip.mkv";
    std::string whole;
    mediaprober::AppendRecord(whole, mediaprober::kQuestionRecord, mediaprober::QuestionPayload(question));
    std::string oddPayload;
    mediaprober::AppendRecord(oddPayload, mediaprober::kQuestionRecord, std::string(4, 'x'));
    const struct {
        const char* name;
        std::string input;
        int status;
    } kCases[] = {
        {"nothing", "", 0},
        {"a question", whole, 0},
        {"half a header", whole + whole.substr(0, 3), 0},
        {"half a question", whole.substr(0, whole.size() - 1), 0},
        {"another type", whole + std::string("X\0\0\0\0", 5), 5},
        {"an oversized length", std::string("Q\xFF\xFF\xFF\xFF", 5), 5},
        {"no parameter and path", oddPayload, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const std::string parent = std::to_string(::getpid());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull < 0 || ::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(devNull, STDOUT_FILENO) < 0) _exit(100);
            ::close(input[1]);
            ::execl(PELLORA_MEDIAPROBER_PATH, PELLORA_MEDIAPROBER_PATH, parent.c_str(), "536870912",
                    "libpellora-no-mediainfo.so.0", static_cast<char*>(nullptr));
            _exit(101);
        }
        ::close(input[0]);
        // A prober that failed to start must fail the case, not end the test with SIGPIPE.
        const auto before = ::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(::write(input[1], c.input.data(), c.input.size()), ssize_t(c.input.size()));
        ::signal(SIGPIPE, before);
        ::close(input[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}
