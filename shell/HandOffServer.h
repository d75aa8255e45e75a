#pragma once
// The first instance's end of the hand-off: a Unix-domain stream socket in the per-user runtime
// folder. Only peers of the same user are served; each connection may send frames for a
// limited time and is then closed, and stopping closes every connection at once, so no peer can
// hold up the program's exit.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHandOffServer {
public:
    // Called on the accept thread with the arguments of every complete frame, in order.
    using FrameHandler = std::function<void(std::vector<std::wstring> arguments)>;
    static constexpr int kDefaultReceiveTimeoutMs = 5000;

    // The socket of the running instance, in the per-user runtime folder; empty when that
    // folder is unusable.
    static std::string DefaultSocketPath();

    CHandOffServer(std::string socketPath, FrameHandler handler, int receiveTimeoutMs = kDefaultReceiveTimeoutMs);
    ~CHandOffServer();
    CHandOffServer(const CHandOffServer&) = delete;
    CHandOffServer& operator=(const CHandOffServer&) = delete;

    // Binds, listens and starts the accept thread. False, with nothing left behind, on failure.
    // The caller holds the single-instance lock, so a socket file already there is stale.
    bool Start();
    // Wakes and joins the thread, closes every connection and removes the socket file.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void AcceptLoop();
    void Serve(int connection);
    // Waits until `fd` is readable or the stop is signalled; false on stop, time-out or error.
    bool WaitReadable(int fd, int timeoutMs) const;

    std::string m_path;
    FrameHandler m_handler;
    int m_timeoutMs;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};  // a pipe whose read end turns readable on stop
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A later instance: sends `arguments` as one frame to the instance listening at `socketPath`.
// True when every byte was written.
bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath);
