#pragma once
// A stand-in for another local user who can write into an output folder: whenever a hidden
// name (".…") appears, is moved in or goes away there, it moves our file aside and puts a link
// to a file of the user's own in its place, at once (inotify), so that anything that opens the
// name again writes through the link. Runs on a thread of its own until destroyed.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class NameSwapper {
public:
    NameSwapper(const std::string& folder, const std::string& target) : m_folder(folder), m_target(target) {
        m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_ok = m_inotify >= 0 &&
               ::inotify_add_watch(m_inotify, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) >= 0;
        m_thread = std::thread([this] { Watch(); });
    }
    ~NameSwapper() {
        m_stop = true;
        m_thread.join();
        if (m_inotify >= 0) ::close(m_inotify);
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    bool Watching() const { return m_ok; }
    // How many times a name was taken over.
    int Swaps() const { return m_swaps; }
    // Waits until a name was taken over, at most `guard` (against a hang); whether one was.
    bool WaitSwapped(std::chrono::seconds guard) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_swapped.wait_for(lock, guard, [this] { return m_swaps > 0; });
    }

private:
    static bool Ours(const std::string& name) { return name.size() > 6 && name.compare(name.size() - 6, 6, ".moved") == 0; }

    void Take(const std::string& name, bool present) {
        if (name.empty() || name[0] != '.' || Ours(name)) return;
        const std::string path = m_folder + "/" + name;
        struct stat st {};
        if (present) {
            if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
            // Ours stays readable under another name; the link takes its place.
            if (::rename(path.c_str(), (path + "." + std::to_string(m_swaps.load()) + ".moved").c_str()) != 0) return;
        } else if (::lstat(path.c_str(), &st) == 0) {
            return;
        }
        if (::symlink(m_target.c_str(), path.c_str()) != 0) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_swaps;
        m_swapped.notify_all();
    }

    void Watch() {
        alignas(inotify_event) char buffer[8192];
        while (!m_stop && m_ok) {
            pollfd pfd{m_inotify, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0) continue;
            const ssize_t n = ::read(m_inotify, buffer, sizeof(buffer));
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) Take(event->name, (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string m_folder;
    std::string m_target;
    int m_inotify = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_swapped;
    std::thread m_thread;
};

}  // namespace testing_support
