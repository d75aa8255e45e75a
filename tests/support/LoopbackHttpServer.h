#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests, plain or HTTPS.
//
//   LoopbackHttpServer server;                       // binds a free port, serves on its own threads
//   server.SetReply("/api", HttpReply::Answer(200, "{}"));
//   fetch(server.Url("/api?x=1"));                   // any client
//   EXPECT_EQ(server.Requests().at(0).Header("Content-Type"), "...");
//
// Which reply answers a request: the oldest queued reply (QueueReply, each used once), else the
// reply set for the request's path without its query (SetReply), else the default reply (404
// "not scripted" until SetDefaultReply). One request per connection; replies carry
// "Connection: close" and a Content-Length unless scripted otherwise.
//
// TLS mode makes a self-signed certificate for "127.0.0.1" and "localhost" at start (in process,
// nothing read from disk); WriteCertificatePem gives a client the file to trust it.
//
// The server only listens on 127.0.0.1 and never opens a connection itself. All members are safe
// to call from any thread. The destructor cuts open connections and joins every thread; no wait
// inside outlives it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ScopedFd.h"

namespace testing_support {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it.
struct HttpRequest {
    std::string method;
    std::string target;  // path with query, as sent
    HttpHeaders headers;  // in order, names as sent
    std::string body;     // after de-chunking

    // The first value of a header, name compared without case; empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // The target without its query.
    std::string Path() const;
};

// What the server does with a request.
struct HttpReply {
    enum class Action {
        Answer,   // send the status line, headers and body
        Silence,  // read and record the request, never answer; the connection stays open until
                  // the client leaves or the server stops
        Close,    // read and record the request, close the connection without an answer
        Stall,    // accept and never answer, not even the TLS handshake (so an HTTPS client waits
                  // in its connect phase); nothing is recorded. Decided when the connection is
                  // accepted: from the queue's next reply, or a Stall default for every connection
                  // no queued reply claims. From SetReply it acts as Silence.
    };
    int status = 200;
    HttpHeaders headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // before answering or closing
    Action action = Action::Answer;

    static HttpReply Answer(int status, std::string body = {}, HttpHeaders headers = {}) {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.headers = std::move(headers);
        return reply;
    }
    static HttpReply Of(Action action) {
        HttpReply reply;
        reply.action = action;
        return reply;
    }
    // This reply, given after `wait`.
    HttpReply After(std::chrono::milliseconds wait) const {
        HttpReply reply = *this;
        reply.delay = wait;
        return reply;
    }
};

class LoopbackHttpServer {
public:
    enum class Mode { Http, Https };

    // Starts at once; a failed start is a test failure (ADD_FAILURE) and IsRunning() is false.
    explicit LoopbackHttpServer(Mode mode = Mode::Http);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool IsRunning() const { return m_listenFd.valid(); }
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string BaseUrl() const;
    // BaseUrl() followed by `pathAndQuery` (which starts with '/').
    std::string Url(std::string_view pathAndQuery) const;

    void SetReply(const std::string& path, HttpReply reply);
    void QueueReply(HttpReply reply);
    void SetDefaultReply(HttpReply reply);

    // Every request read so far, in the order their reading finished.
    std::vector<HttpRequest> Requests() const;
    size_t RequestCount() const;
    // Waits until `count` requests were read; false when the time-out passed first.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    // Connections accepted so far, also those that sent nothing.
    size_t ConnectionCount() const;

    // HTTPS mode: the server's certificate as PEM (empty in HTTP mode), and written to `file`.
    const std::string& CertificatePem() const { return m_certificatePem; }
    bool WriteCertificatePem(const std::filesystem::path& file) const;

private:
    struct Tls;
    class Connection;

    void AcceptLoop();
    void Serve(int fd);
    std::optional<HttpReply> TakeStallReply();
    HttpReply ChooseReply(const HttpRequest& request);
    bool RegisterConnection(int fd);
    void CloseConnection(int fd);
    // Sleeps up to `delay`; false when the server stops first.
    bool Pause(std::chrono::milliseconds delay);

    Mode m_mode;
    std::unique_ptr<Tls> m_tls;
    std::string m_certificatePem;
    win32::ScopedFd m_listenFd;
    win32::ScopedFd m_wakeFd;  // an eventfd that ends the accept loop
    uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::map<std::string, HttpReply> m_pathReplies;
    std::vector<HttpReply> m_queue;
    HttpReply m_defaultReply;
    std::vector<HttpRequest> m_requests;
    std::vector<int> m_openFds;
    size_t m_connections = 0;
    std::vector<std::thread> m_connectionThreads;
    std::thread m_acceptThread;
};

// A port on 127.0.0.1 where a connection is refused: the port is bound by this object (so no
// one else takes it) but nobody listens.
class RefusingPort {
public:
    RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url(std::string_view pathAndQuery = "/") const;

private:
    win32::ScopedFd m_fd;
    uint16_t m_port = 0;
};

// Clears the proxy variables (http_proxy, https_proxy, all_proxy and their upper-case forms) for
// its lifetime, so a client talks to 127.0.0.1 directly whatever the machine's environment says.
// Make it before any server or client thread starts.
class ScopedNoProxy {
public:
    ScopedNoProxy();
    ~ScopedNoProxy();
    ScopedNoProxy(const ScopedNoProxy&) = delete;
    ScopedNoProxy& operator=(const ScopedNoProxy&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace testing_support
