#pragma once
// Asks MediaInfo about media files through the prober program "mediaprober" beside the
// executable (MediaProberProtocol.h): MediaInfo allocates and loops by what a header states, so
// it never runs in this process. One prober is kept for the process's life and asked over a
// pipe, one question at a time; it is capped in memory by itself and each question has a
// deadline. A prober past either is ended, the question answers nothing (as MediaInfo does for a
// file it cannot read) and the next question starts a new prober.
//
// Questions come from any thread and are served in turn by one thread of the prober's own, the
// one that starts it: the prober dies with the thread that started it (PR_SET_PDEATHSIG), and
// this thread lasts as long as the process. A forked child gets a thread and a prober of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "WorkerProgramPath.h"

class MediaInfoProber {
public:
    // Address space a prober may grow by over what it holds with the library loaded: a compressed
    // SWF stating 4 GB grew MediaInfo by 170 MB/s, an MP4 edit list of 4 billion entries by
    // gigabytes.
    static constexpr uint64_t kMemory = uint64_t(512) << 20;
    // Far beyond any answer about a whole file; an edit list of 4 billion entries held MediaInfo
    // for minutes.
    static constexpr std::chrono::milliseconds kDeadline{5000};

    // How the last question ended.
    enum class Outcome {
        kNone,        // nothing asked yet
        kAnswered,    // the prober answered
        kDeadline,    // the prober was ended at the question's deadline
        kLost,        // the prober ended without the answer (its memory cap, a crash, a signal)
        kNotStarted,  // no prober could be started
    };

    static MediaInfoProber& Shared();

    // The text MediaInfo gives for `parameter` of the first stream of `streamKind` (0 general,
    // 1 video, 2 audio) in the file at `path`; empty when it has none, the file is no regular
    // file, the library is missing, or the question ran out of memory or time. Blocks its caller.
    std::wstring Ask(int streamKind, const std::wstring& parameter, const std::wstring& path);

    // Ends the prober; the next question starts a new one (after the library's soname changed
    // for a test, or the program path).
    void Stop();

    // The prober program; empty: "mediaprober" in the running executable's folder.
    void SetProgramPath(const std::wstring& path);
    // The memory a prober may grow by and each question's deadline (tests).
    void SetLimits(uint64_t memory, std::chrono::milliseconds deadline);

    // What tests look at: the running prober's process id (0 when none runs), how many probers
    // have been started, and how the last question ended.
    int ProberId() const { return m_proberId; }
    int Starts() const { return m_starts; }
    // Questions waiting for the serving thread (not the one it is answering).
    size_t QuestionsWaiting();
    Outcome LastOutcome() const { return m_lastOutcome; }

private:
    struct Request;
    struct Prober;

    MediaInfoProber();
    // In a forked child of a process that asked (tests run work in such children).
    void RestartInChild();
    // Hands the request to the serving thread, started on the first, and waits until it is done.
    void Queue(Request& request);
    void Serve();
    void Answer(Request& request);
    bool StartProber(const std::wstring& program, uint64_t memory);
    void EndProber();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request*> m_requests;
    bool m_serving = false;  // the serving thread has been started
    WorkerProgramPath m_program{L"mediaprober"};
    uint64_t m_memory = kMemory;
    std::chrono::milliseconds m_deadline = kDeadline;

    // The serving thread's own.
    std::unique_ptr<Prober> m_prober;

    std::atomic<int> m_proberId{0};
    std::atomic<int> m_starts{0};
    std::atomic<Outcome> m_lastOutcome{Outcome::kNone};
};
