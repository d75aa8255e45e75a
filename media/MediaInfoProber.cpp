#include "MediaInfoProber.h"

#include <pthread.h>
#include <unistd.h>

#include <new>
#include <string_view>
#include <thread>

#include "MediaProberProtocol.h"
#include "Module.h"
#include "PipeApi.h"
#include "ProcessRunner.h"
#include "SyncApi.h"

struct MediaInfoProber::Request {
    bool stop = false;
    mediaprober::Question question;
    std::wstring answer;
    bool done = false;
};

// One started prober: the pipes of its questions and answers and the process, killed unless it
// was seen to end, then reaped. It serves questions only under the settings it was started with.
struct MediaInfoProber::Prober {
    ~Prober() { runner.Terminate(); }

    std::wstring program;
    uint64_t memory = 0;
    std::string library;
    PipeHandles questions;
    PipeHandles answers;
    ProcessRunner runner;
    std::string buffer;  // answer bytes read but not taken yet
    int asked = 0;       // the number of the last question

    bool Ended() const { return WaitForSingleObject(runner.GetProcess(), 0) != WAIT_TIMEOUT; }
    // Bytes came while no question was open: an answer nobody asked for.
    bool SpokeUnasked() {
        return !buffer.empty() || ReadPipeWaiting(answers.readEnd, 0, buffer) != PipeRead::kNothing;
    }
};

MediaInfoProber& MediaInfoProber::Shared() {
    // Never destroyed: its thread serves until the process ends, and the prober ends with it.
    static MediaInfoProber* const shared = new MediaInfoProber();
    return *shared;
}

MediaInfoProber::MediaInfoProber() {
    ::pthread_atfork(nullptr, nullptr, [] { Shared().RestartInChild(); });
}

void MediaInfoProber::RestartInChild() {
    // Only the forking thread lives on in the child: the lock may be held by a thread that is
    // gone, the questions are the parent's threads', and so is the prober, which the child must
    // neither ask nor end. The child asks through a prober and a thread of its own.
    new (&m_mutex) std::mutex;
    new (&m_wake) std::condition_variable;
    m_program.RestartInChild();
    // Left as it is (a thread that is gone may have been changing it), not destroyed.
    new (&m_requests) std::deque<Request*>();
    (void)m_prober.release();
    m_proberId = 0;
    m_serving = false;
}

void MediaInfoProber::Queue(Request& request) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_serving) {
        std::thread([this] { Serve(); }).detach();
        m_serving = true;
    }
    m_requests.push_back(&request);
    m_wake.notify_all();
    m_wake.wait(lock, [&request] { return request.done; });
}

std::wstring MediaInfoProber::Ask(int streamKind, const std::wstring& parameter, const std::wstring& path) {
    Request request;
    request.question.streamKind = streamKind;
    request.question.parameter = parameter;
    request.question.path = path;
    Queue(request);
    return request.answer;
}

void MediaInfoProber::Stop() {
    Request request;
    request.stop = true;
    Queue(request);
}

size_t MediaInfoProber::QuestionsWaiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void MediaInfoProber::SetProgramPath(const std::wstring& path) { m_program.Set(path); }

void MediaInfoProber::SetLimits(uint64_t memory, std::chrono::milliseconds deadline) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory = memory;
    m_deadline = deadline;
}

void MediaInfoProber::Serve() {
    for (;;) {
        Request* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_requests.empty(); });
            request = m_requests.front();
            m_requests.pop_front();
        }
        if (request->stop) EndProber();
        else Answer(*request);
        std::lock_guard<std::mutex> lock(m_mutex);
        request->done = true;
        m_wake.notify_all();
    }
}

void MediaInfoProber::EndProber() {
    m_prober.reset();
    m_proberId = 0;
}

bool MediaInfoProber::StartProber(const std::wstring& program, uint64_t memory) {
    auto prober = std::make_unique<Prober>();
    prober->program = program;
    prober->memory = memory;
    prober->library = SystemLibrarySoname(L"MediaInfo.dll");
    const std::vector<std::wstring> arguments{std::to_wstring(::getpid()), std::to_wstring(prober->memory),
                                              std::wstring(prober->library.begin(), prober->library.end())};
    if (StartPiped(prober->runner, prober->program, arguments, prober->answers, &prober->questions) != 0) return false;
    m_prober = std::move(prober);
    m_proberId = static_cast<int>(m_prober->runner.ProcessId());
    ++m_starts;
    return true;
}

void MediaInfoProber::Answer(Request& request) {
    std::chrono::milliseconds deadline;
    uint64_t memory = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        deadline = m_deadline;
        memory = m_memory;
    }
    const std::wstring program = m_program.Get();
    const auto end = std::chrono::steady_clock::now() + deadline;
    // A prober that has ended since its last answer (a signal from outside), that spoke while no
    // question was open, or that was started under other settings, is replaced before it is asked.
    if (m_prober && (m_prober->Ended() || m_prober->SpokeUnasked() || m_prober->program != program ||
                     m_prober->memory != memory || m_prober->library != SystemLibrarySoname(L"MediaInfo.dll"))) {
        EndProber();
    }
    if (!m_prober && !StartProber(program, memory)) {
        m_lastOutcome = Outcome::kNotStarted;
        return;
    }
    const auto left = [&end] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    };
    mediaprober::Question question = request.question;
    question.number = ++m_prober->asked;
    std::string record;
    mediaprober::AppendRecord(record, mediaprober::kQuestionRecord, mediaprober::QuestionPayload(question));
    // A prober that does not read its questions holds the write no longer than the deadline.
    for (std::string_view rest(record); !rest.empty();) {
        const long long wait = left();
        if (wait <= 0) {
            EndProber();
            m_lastOutcome = Outcome::kDeadline;
            return;
        }
        if (WritePipeWaiting(m_prober->questions.writeEnd, static_cast<int>(wait), rest) == PipeWrite::kFailed) {
            EndProber();
            m_lastOutcome = Outcome::kLost;
            return;
        }
    }
    for (;;) {
        size_t offset = 0;
        std::string payload;
        const mediaprober::Take take =
            mediaprober::TakeRecord(m_prober->buffer, offset, mediaprober::kAnswerRecord, payload);
        if (take == mediaprober::Take::kRecord) {
            m_prober->buffer.erase(0, offset);
            int number = 0;
            // Only the answer to this question: a prober that answered an earlier one twice would
            // otherwise shift every later answer onto the wrong question.
            if (!mediaprober::ReadAnswer(payload, number, request.answer) || number != question.number) break;
            m_lastOutcome = Outcome::kAnswered;
            return;
        }
        if (take == mediaprober::Take::kMalformed) break;
        const long long wait = left();
        if (wait <= 0) {
            EndProber();
            m_lastOutcome = Outcome::kDeadline;
            return;
        }
        const PipeRead read = ReadPipeWaiting(m_prober->answers.readEnd, static_cast<int>(wait), m_prober->buffer);
        if (read == PipeRead::kEnd || read == PipeRead::kFailed) break;
    }
    request.answer.clear();
    EndProber();
    m_lastOutcome = Outcome::kLost;
}
