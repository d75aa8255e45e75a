#include "CVipStatistics.h"

#include <fcntl.h>
#include <unistd.h>

#include "COfflineSettings.h"
#include "Utf.h"

namespace {

// Appends all of `text`; false when the file cannot be opened or written.
bool AppendToFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == text.size();
}

}  // namespace

CVipStatistics::~CVipStatistics() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable()) m_writer.join();
}

std::wstring CVipStatistics::LogPath() {
    const std::wstring settings = offline_services::SettingsPath();
    if (settings.empty()) return L"";
    return settings.substr(0, settings.rfind(L'/') + 1) + L"statistics.log";
}

void CVipStatistics::Start() {
    offline_services::Trace("vip", "Statistics.Start");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started) return;
    m_started = true;
    m_writer = std::thread(&CVipStatistics::WriterLoop, this);
}

void CVipStatistics::Send(const wchar_t* code, const wchar_t* json) {
    std::string line = win32::EncodeUtf8(code != nullptr ? code : L"") + "\t" +
                       win32::EncodeUtf8(json != nullptr ? json : L"") + "\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || m_stop) return;
        m_queue.push_back(std::move(line));
    }
    m_wake.notify_one();
}

void CVipStatistics::Flush() {
    offline_services::Trace("vip", "Statistics.Flush");
    std::unique_lock<std::mutex> lock(m_mutex);
    m_drained.wait(lock, [this] { return !m_started || (m_queue.empty() && !m_writing); });
}

void CVipStatistics::WriterLoop() {
    const std::string path = win32::PathToNative(LogPath());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;  // stopping with nothing left
        std::string batch;
        while (!m_queue.empty()) {
            batch += m_queue.front();
            m_queue.pop_front();
        }
        m_writing = true;
        lock.unlock();
        // A lost event is not worth a message: statistics never disturb the user.
        if (!path.empty()) AppendToFile(path, batch);
        lock.lock();
        m_writing = false;
        if (m_queue.empty()) m_drained.notify_all();
    }
    m_drained.notify_all();
}

std::wstring CVipStatistics::GetSessionId() { return L""; }

void CVipStatistics::SetKey(const wchar_t* /*key*/) { offline_services::Trace("vip", "Statistics.SetKey"); }

void CVipStatistics::SetAppId(const wchar_t* /*id*/) { offline_services::Trace("vip", "Statistics.SetAppId"); }

void CVipStatistics::SetMode(int /*mode*/) { offline_services::Trace("vip", "Statistics.SetMode"); }
