#pragma once
// The first instance's end of the hand-off: a Unix-domain stream socket in the per-user runtime
// folder. Only peers of the same user are served. One thread serves every connection by
// readiness, each with its own time limit after which it is closed, so a silent peer delays no
// other; a connection is answered and closed as soon as it has given a frame, and when every slot is taken
// the oldest connection makes room for a newcomer, so stalled peers cannot keep a real one
// waiting. A connection that has sent more than a launch's frame can hold is closed before the
// rest is read. Stopping closes every connection at once, so no peer can hold up the program's exit.
// Out of descriptors, a spare one kept open makes room for one connection, and with none left the
// listening socket rests a while instead of being tried again at once.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HandOffClient.h"
#include "ScopedFd.h"

class CHandOffServer {
public:
    // Called on the server's thread with the arguments of every complete frame, in each
    // connection's order; returns the answer byte sent back (kHandOffTaken or a refusal).
    using FrameHandler = std::function<char(std::vector<std::wstring> arguments)>;
    static constexpr int kDefaultReceiveTimeoutMs = 5000;
    // Connections served at once; a newcomer beyond them closes the oldest (none of them has
    // given a frame yet).
    static constexpr size_t kMaxConnections = 16;
    // The most a connection may send: a launch's frame is a page word and a list-file name (a
    // file name of at most 255 bytes, so as many UTF-16 units) between the marks, well below it.
    static constexpr size_t kMaxFrameBytes = 4096;
    // How long the listening socket rests once a connection could not be taken for want of a
    // descriptor.
    static constexpr int kAcceptRestMs = 100;

    CHandOffServer(std::string socketPath, FrameHandler handler, int receiveTimeoutMs = kDefaultReceiveTimeoutMs);
    ~CHandOffServer();
    CHandOffServer(const CHandOffServer&) = delete;
    CHandOffServer& operator=(const CHandOffServer&) = delete;

    // Binds, listens and starts the server's thread. False, with nothing left behind, on failure.
    // The caller holds the single-instance lock, so a socket file already there is stale.
    bool Start();
    // Wakes and joins the thread, closes every connection and removes the socket file.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    struct Connection;

    void ServeLoop();
    // Takes waiting connections, at most kMaxConnections a round, each read at once (a real
    // hand-off's frame is already there); at the bound the oldest goes. Peers of other users are
    // closed at once. False when a connection waits for a descriptor and the spare is in use.
    bool AcceptWaiting(std::deque<Connection>& connections, std::vector<char>& buffer);
    // Reads what `connection` has and hands on the frames it completes; false when it is done
    // (ended, failed, gave its frame, or sent more than kMaxFrameBytes without one).
    bool Receive(Connection& connection, std::vector<char>& buffer) const;

    std::string m_path;
    FrameHandler m_handler;
    int m_timeoutMs;
    win32::ScopedFd m_listen;
    win32::ScopedFd m_wakeRead;  // a pipe whose read end turns readable on stop
    win32::ScopedFd m_wakeWrite;
    win32::ScopedFd m_spare;  // given up to take a connection when no descriptor is left
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
