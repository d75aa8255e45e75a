#pragma once
// A FIFO standing where a PDF is expected, and a watcher that notices when anything opens it for
// reading: it keeps trying a non-blocking open for writing, which only succeeds while a reader
// has the FIFO open, and then closes it at once so the reader sees the end and cannot hang.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace pdf_image_test {

class FifoWatch {
public:
    explicit FifoWatch(const std::filesystem::path& fifo) : m_path(fifo) {
        m_made = ::mkfifo(fifo.c_str(), 0600) == 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FifoWatch() {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool Made() const { return m_made; }
    // True once a reader had the FIFO open.
    bool Opened() const { return m_opened; }

private:
    const std::filesystem::path m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

}  // namespace pdf_image_test
