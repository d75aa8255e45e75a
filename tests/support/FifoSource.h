#pragma once
// A FIFO named like a source file, for tests that a loader never blocks on one. Should the code
// under test block in open() anyway, the test opens the FIFO's writing end, which frees it, so the
// test fails instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_support {

class FifoSource {
public:
    explicit FifoSource(std::filesystem::path path) : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    }
    bool made() const { return m_made; }
    const std::filesystem::path& path() const { return m_path; }

    // Runs `work` on a thread of its own. True when it ends by itself within a generous deadline;
    // else a reader blocked on the FIFO is freed until `work` ends, and the answer is false.
    bool FinishesWithoutBlocking(const std::function<void()>& work) const {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        std::thread worker([&] {
            work();
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cond.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        const bool byItself = cond.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
        while (!done) {
            lock.unlock();
            // Opening the writing end completes a reader's open(); it then reads an empty stream.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            lock.lock();
            cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
        }
        lock.unlock();
        worker.join();
        return byItself;
    }

private:
    std::filesystem::path m_path;
    bool m_made = false;
};

}  // namespace testing_support
