#pragma once
// The offline statistics: once started, every event becomes one line "<code>\t<json>\n"
// (UTF-8) appended to "statistics.log" beside the services settings file. A writer thread of
// its own does the file work, so Send only queues and never waits on the disk. Events before
// Start are dropped (statistics are off). Owned by CVipExport; Send, Flush and Start are safe
// from any thread; the destructor writes what is queued and joins the writer.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "vip.h"

class CVipStatistics : public IAccountStatistics {
public:
    CVipStatistics() = default;
    ~CVipStatistics();
    CVipStatistics(const CVipStatistics&) = delete;
    CVipStatistics& operator=(const CVipStatistics&) = delete;

    void Start() override;
    // Waits until every queued event is in the file (or was given up).
    void Flush() override;
    void Send(const wchar_t* code, const wchar_t* json) override;
    std::wstring GetSessionId() override;
    void SetKey(const wchar_t* key) override;
    void SetAppId(const wchar_t* id) override;
    void SetMode(int mode) override;

    // <data folder>/statistics.log.
    static std::wstring LogPath();

private:
    void WriterLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<std::string> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    bool m_started = false;
    std::thread m_writer;
};
