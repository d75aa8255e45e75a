#pragma once
// The engine's entry point: converts one source file into one destination file on the caller's
// thread, reports progress to a handler, and stops when another thread clears `running`.
// Owned by its caller; `running` is the only member another thread may touch.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "EngineOptions.h"
#include "MediaStateMachine.h"

class IProgressHandler {
public:
    virtual ~IProgressHandler() = default;
    virtual bool OnReadProgress(const std::wstring& name, int64_t position, int64_t total) = 0;
    virtual bool OnProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
    virtual void OnComplete() {}
};

class MediaConverter {
public:
    MediaConverter() = default;
    ~MediaConverter();
    MediaConverter(const MediaConverter&) = delete;
    MediaConverter& operator=(const MediaConverter&) = delete;

    // 0 on success and after a cancel; else the code of the recorded error (Machine()->error).
    int Run(const std::string& source, const std::string& destination, const EngineOptions& options);
    // Forward to the handler unless the ratio would go down, nobody listens or the run was
    // cancelled; false when dropped.
    bool ReportProgress(const std::wstring& name, int64_t done, int64_t total);
    bool ReportReadProgress(const std::wstring& name, int64_t position, int64_t total);

    const MediaStateMachine* Machine() const { return m_machine.get(); }

    std::atomic<bool> running{true};
    IProgressHandler* progressHandler = nullptr;  // not owned

private:
    bool Filter(int64_t done, int64_t total, int64_t* lastDone, int64_t* lastTotal);

    int64_t m_lastDone = 0, m_lastTotal = 1;
    int64_t m_lastRead = 0, m_lastReadTotal = 1;
    std::unique_ptr<MediaStateMachine> m_machine;
    std::unique_ptr<IStateMachineHook> m_hook;
};

// The ordinary conversion's hook: progress, frame dropping for the frame-rate scale, cancel.
class ConvertHook : public IStateMachineHook {
public:
    explicit ConvertHook(MediaConverter* owner) : m_owner(owner) {}
    void StatePrepare(MediaStateMachine* machine) override;

private:
    // Progress in µs relative to the source's start, or bytes against the size; clamped to the
    // total so the last report can be the full one.
    void Report(MediaStateMachine* m, int64_t us, bool read);

    MediaConverter* m_owner;
    int64_t m_lastKept = -1;
    std::wstring m_name;
    int m_readCountdown = 0;
    int m_writeCountdown = 0;
    AVRational m_frameTimeBase{0, 1};
};
