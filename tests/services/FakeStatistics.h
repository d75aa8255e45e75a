#pragma once
// Stand-ins for the account library's statistics interface and server configuration, for
// tests of the statistics senders. Header only.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vip.h"

namespace services_testing {

struct SentEvent {
    std::wstring code;
    std::wstring json;
    bool operator==(const SentEvent&) const = default;
};

// Records every Send. When held, Send waits (on the queue's thread) until Release; a Send that
// would wait for ever, because the sender itself is the one waiting, gives up after a minute
// and is marked, so a wrong design fails instead of hanging.
class FakeAccountStatistics final : public IAccountStatistics {
public:
    void Hold() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // Waits until `count` Sends have started (the held one included).
    void WaitForEntered(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_entered >= count; });
    }
    std::vector<SentEvent> Sent() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    size_t Entered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    bool GaveUp() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_gaveUp;
    }

    void Send(const wchar_t* code, const wchar_t* json) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return !m_held; })) m_gaveUp = true;
        m_sent.push_back(SentEvent{code, json});
    }
    void Start() override {}
    void Flush() override {}
    std::wstring GetSessionId() override { return L""; }
    void SetKey(const wchar_t*) override {}
    void SetAppId(const wchar_t*) override {}
    void SetMode(int) override {}

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_gaveUp = false;
    size_t m_entered = 0;
    std::vector<SentEvent> m_sent;
};

// A server configuration whose statistics switch answers `statisticsSwitch`.
class FakeServerConfig final : public IAccountServerConfig {
public:
    std::wstring statisticsSwitch = L"1";

    std::wstring GetLatestVersion() override { return L""; }
    bool GetLoginSwitch() override { return false; }
    std::wstring GetHomepageUrl() override { return L""; }
    void SetProductPage(const wchar_t*) override {}
    bool IsAdEnabled() override { return false; }
    std::wstring GetStatisticsSwitch() override { return statisticsSwitch; }
    std::wstring GetValue(const wchar_t*) override { return L""; }
    bool Sync(int) override { return true; }
};

}  // namespace services_testing
