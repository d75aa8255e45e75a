#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace testing_support {

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
// Bounds how long a client that connects but never completes the handshake can hold its connection
// thread.
constexpr unsigned kHandshakeTimeoutMs = 10000;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The four-iterator form compares lengths too, so "Host" does not match "Hosts". The casts
    // matter because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips spaces and tabs, the optional blanks HTTP allows around a header value. The result points
// into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Clients go by the number, so any other code gets a filler word: 418 is sent as "HTTP/1.1
        // 418 Status".
        default: return "Status";
    }
}

// With duplicate headers the first one wins. The pointer leads into `headers` and holds only while
// that list is neither changed nor destroyed.
const std::string* FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) return &value;
    }
    return nullptr;
}

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A TCP socket bound to 127.0.0.1 at a free port; invalid on failure.
win32::ScopedFd BindLoopback(uint16_t& port) {
    win32::ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fd;
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    // Binding to port 0 lets the kernel choose, so getsockname must read the address back to learn
    // the number. On failure `port` keeps the caller's value.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return win32::ScopedFd();
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The datum itself comes from new but its bytes come from GnuTLS, so each part goes back to its
// own allocator.
struct DatumFree {
    void operator()(gnutls_datum_t* d) const {
        gnutls_free(d->data);
        delete d;
    }
};

}  // namespace

// The server's key, its self-signed certificate and the credentials every session shares.
struct LoopbackHttpServer::Tls {
    struct KeyDeinit {
        void operator()(gnutls_x509_privkey_t key) const { gnutls_x509_privkey_deinit(key); }
    };
    struct CrtDeinit {
        void operator()(gnutls_x509_crt_t crt) const { gnutls_x509_crt_deinit(crt); }
    };
    struct CredentialsFree {
        void operator()(gnutls_certificate_credentials_t c) const { gnutls_certificate_free_credentials(c); }
    };

    // Members are destroyed in reverse order, so the credentials go before the certificate and the
    // key they were built from.
    std::unique_ptr<gnutls_x509_privkey_int, KeyDeinit> key;
    std::unique_ptr<gnutls_x509_crt_int, CrtDeinit> crt;
    std::unique_ptr<gnutls_certificate_credentials_st, CredentialsFree> credentials;

    // Makes the key, the certificate (subject CN 127.0.0.1; names 127.0.0.1 and localhost) and the
    // credentials; false with the failing call in `error`.
    bool Make(std::string& pem, std::string& error) {
        // GnuTLS reports failure as a negative code. The || chains below stop at the first
        // failure, so `error` names that call and is not overwritten by later ones.
        auto check = [&error](int rc, const char* call) {
            if (rc >= 0) return true;
            error = std::string(call) + ": " + gnutls_strerror(rc);
            return false;
        };
        gnutls_x509_privkey_t rawKey = nullptr;
        if (!check(gnutls_x509_privkey_init(&rawKey), "gnutls_x509_privkey_init")) return false;
        // The owner takes the raw handle at once, so the early returns below release it. The
        // certificate and the credentials follow the same pattern.
        key.reset(rawKey);
        if (!check(gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA,
                                                GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
                   "gnutls_x509_privkey_generate"))
            return false;
        gnutls_x509_crt_t rawCrt = nullptr;
        if (!check(gnutls_x509_crt_init(&rawCrt), "gnutls_x509_crt_init")) return false;
        crt.reset(rawCrt);

        // Servers made here share one subject and issuer name, so a random serial is what tells
        // their certificates apart to a client that sees several.
        unsigned char serial[16];
        if (!check(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof(serial)), "gnutls_rnd")) return false;
        serial[0] &= 0x7F;  // a positive number
        const time_t now = std::time(nullptr);
        const unsigned char loopback[4] = {127, 0, 0, 1};
        const char* commonName = "127.0.0.1";
        const char* hostName = "localhost";
        // The validity starts an hour back, which tolerates a slightly different clock, and ends
        // after seven days: at time 1000000 it runs from 996400 to 1604800. Signing has to come
        // last, because the signature covers the fields set before it; passing the certificate as
        // its own issuer makes it self-signed.
        if (!check(gnutls_x509_crt_set_version(crt.get(), 3), "gnutls_x509_crt_set_version") ||
            !check(gnutls_x509_crt_set_serial(crt.get(), serial, sizeof(serial)), "gnutls_x509_crt_set_serial") ||
            !check(gnutls_x509_crt_set_activation_time(crt.get(), now - 3600), "gnutls_x509_crt_set_activation_time") ||
            !check(gnutls_x509_crt_set_expiration_time(crt.get(), now + 7 * 86400),
                   "gnutls_x509_crt_set_expiration_time") ||
            !check(gnutls_x509_crt_set_dn_by_oid(crt.get(), GNUTLS_OID_X520_COMMON_NAME, 0, commonName,
                                                 std::strlen(commonName)),
                   "gnutls_x509_crt_set_dn_by_oid") ||
            !check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_IPADDRESS, loopback, sizeof(loopback),
                                                        GNUTLS_FSAN_APPEND),
                   "gnutls_x509_crt_set_subject_alt_name(IP)") ||
            !check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_DNSNAME, hostName, std::strlen(hostName),
                                                        GNUTLS_FSAN_APPEND),
                   "gnutls_x509_crt_set_subject_alt_name(DNS)") ||
            !check(gnutls_x509_crt_set_basic_constraints(crt.get(), 0, -1), "gnutls_x509_crt_set_basic_constraints") ||
            !check(gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_DIGITAL_SIGNATURE),
                   "gnutls_x509_crt_set_key_usage") ||
            !check(gnutls_x509_crt_set_key_purpose_oid(crt.get(), GNUTLS_KP_TLS_WWW_SERVER, 0),
                   "gnutls_x509_crt_set_key_purpose_oid") ||
            !check(gnutls_x509_crt_set_key(crt.get(), key.get()), "gnutls_x509_crt_set_key") ||
            !check(gnutls_x509_crt_sign2(crt.get(), crt.get(), key.get(), GNUTLS_DIG_SHA256, 0),
                   "gnutls_x509_crt_sign2"))
            return false;

        gnutls_certificate_credentials_t rawCredentials = nullptr;
        if (!check(gnutls_certificate_allocate_credentials(&rawCredentials), "gnutls_certificate_allocate_credentials"))
            return false;
        credentials.reset(rawCredentials);
        gnutls_x509_crt_t chain[1] = {crt.get()};
        if (!check(gnutls_certificate_set_x509_key(credentials.get(), chain, 1, key.get()),
                   "gnutls_certificate_set_x509_key"))
            return false;

        std::unique_ptr<gnutls_datum_t, DatumFree> exported(new gnutls_datum_t{nullptr, 0});
        if (!check(gnutls_x509_crt_export2(crt.get(), GNUTLS_X509_FMT_PEM, exported.get()), "gnutls_x509_crt_export2"))
            return false;
        // Filled in as the last step, so a non-empty PEM means that the key, the certificate and
        // the credentials were all made. WriteCertificatePem relies on this.
        pem.assign(reinterpret_cast<const char*>(exported->data), exported->size);
        return true;
    }
};

// One accepted connection: plain socket or TLS session over it. Does not own the socket.
class LoopbackHttpServer::Connection {
public:
    explicit Connection(int fd) : m_fd(fd) {}

    // Starts the server side of TLS; false when the handshake fails.
    bool StartTls(gnutls_certificate_credentials_t credentials) {
        gnutls_session_t raw = nullptr;
        // GNUTLS_NO_SIGNAL keeps a write to a departed peer from raising SIGPIPE and ending the
        // test process; MSG_NOSIGNAL in WriteAll does the same for plain sockets.
        if (gnutls_init(&raw, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0) return false;
        m_session.reset(raw);
        if (gnutls_set_default_priority(raw) < 0 ||
            gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials) < 0)
            return false;
        gnutls_transport_set_int(raw, m_fd);
        gnutls_handshake_set_timeout(raw, kHandshakeTimeoutMs);
        int rc = 0;
        // Non-fatal results, such as an interrupted call or a warning alert, only mean that the
        // handshake must be called again. Running into the timeout is fatal and ends the loop.
        do {
            rc = gnutls_handshake(raw);
        } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
        return rc >= 0;
    }

    // Some bytes; 0 at the end of the stream or on an error.
    size_t Read(char* buffer, size_t size) {
        while (true) {
            const ssize_t n = m_session ? gnutls_record_recv(m_session.get(), buffer, size)
                                        : ::recv(m_fd, buffer, size, 0);
            if (n > 0) return static_cast<size_t>(n);
            if (n == 0) return 0;
            // GnuTLS returns its error as the value itself while recv leaves it in errno, so the
            // two transports are tested differently. Only a retryable error loops; the rest look
            // like the end of the stream to the caller.
            if (m_session ? (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) : errno == EINTR) continue;
            return 0;
        }
    }

    // One send may take only part of the data, so the view shrinks until it is empty. With TLS
    // records of 16384 bytes, 40000 bytes go out as 16384, 16384 and 7232. Empty data succeeds
    // without a send.
    bool WriteAll(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = m_session ? gnutls_record_send(m_session.get(), data.data(), data.size())
                                        : ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n > 0) {
                data.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (m_session ? (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) : (n < 0 && errno == EINTR)) continue;
            return false;
        }
        return true;
    }

    // Sends the TLS closing alert, by which a client tells a complete answer from a cut
    // connection. SHUT_WR does not wait for the peer's own alert. Does nothing on a plain
    // connection.
    void EndTls() {
        if (m_session) gnutls_bye(m_session.get(), GNUTLS_SHUT_WR);
    }

private:
    struct SessionDeinit {
        void operator()(gnutls_session_t s) const { gnutls_deinit(s); }
    };
    int m_fd;
    std::unique_ptr<gnutls_session_int, SessionDeinit> m_session;
};

namespace {

// Reads one request (head and body) from a connection; answers "Expect: 100-continue".
class RequestReader {
public:
    // Uses a fresh reader for each call, so bytes received beyond the request are dropped with it.
    // That fits a server that takes one request per connection.
    template <class Conn>
    static std::optional<HttpRequest> Read(Conn& connection) {
        RequestReader reader;
        return reader.ReadFrom(connection);
    }

private:
    template <class Conn>
    bool Fill(Conn& connection, size_t limit) {
        // The limit is tested against what is already held, before reading, so the buffer can pass
        // it by up to one 16 KB read.
        if (m_data.size() > limit) return false;
        char buffer[16 * 1024];
        const size_t n = connection.Read(buffer, sizeof(buffer));
        if (n == 0) return false;
        m_data.append(buffer, n);
        return true;
    }

    template <class Conn>
    bool Need(Conn& connection, size_t bytes) {
        // m_pos never passes the end of m_data, since it moves only over bytes already received;
        // the unsigned subtraction therefore cannot wrap.
        while (m_data.size() - m_pos < bytes) {
            if (!Fill(connection, kMaxHeadBytes + kMaxBodyBytes)) return false;
        }
        return true;
    }

    // The next line from the read position (without CRLF), reading more as needed.
    template <class Conn>
    std::optional<std::string> Line(Conn& connection) {
        size_t end;
        // Searches again from the line's start after each read, so a CRLF split between two reads
        // is still found.
        while ((end = m_data.find("\r\n", m_pos)) == std::string::npos) {
            if (!Fill(connection, kMaxHeadBytes + kMaxBodyBytes)) return std::nullopt;
        }
        std::string line = m_data.substr(m_pos, end - m_pos);
        m_pos = end + 2;
        return line;
    }

    template <class Conn>
    std::optional<HttpRequest> ReadFrom(Conn& connection) {
        size_t headEnd;
        while ((headEnd = m_data.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill(connection, kMaxHeadBytes)) return std::nullopt;
        }
        HttpRequest request;
        // ParseHead copies what it needs out of the view, which matters because later reads append
        // to m_data and may move its storage.
        if (!ParseHead(std::string_view(m_data).substr(0, headEnd), request)) return std::nullopt;
        // Skips the blank line to the body's first byte: for "GET / HTTP/1.1" without headers
        // headEnd is 14 and the body would start at 18.
        m_pos = headEnd + 4;

        // Must be answered before the body is read: a client that sent this header may hold the
        // body back until the 100 arrives, and both sides would wait.
        const std::string* expect = FindHeader(request.headers, "Expect");
        if (expect && EqualsNoCase(Trim(*expect), "100-continue") &&
            !connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\n"))
            return std::nullopt;

        // Looked at before Content-Length, so chunked framing wins when a request carries both, as
        // HTTP requires.
        const std::string* encoding = FindHeader(request.headers, "Transfer-Encoding");
        if (encoding && EqualsNoCase(Trim(*encoding), "chunked")) {
            if (!ReadChunked(connection, request.body)) return std::nullopt;
            return request;
        }
        const std::string* length = FindHeader(request.headers, "Content-Length");
        if (!length) return request;
        // An overflowing number becomes the largest unsigned long long and "-1" wraps to the same
        // value, so both are refused by the size limit before anything is read.
        const unsigned long long bytes = std::strtoull(length->c_str(), nullptr, 10);
        if (bytes > kMaxBodyBytes || !Need(connection, static_cast<size_t>(bytes))) return std::nullopt;
        request.body = m_data.substr(m_pos, static_cast<size_t>(bytes));
        return request;
    }

    template <class Conn>
    bool ReadChunked(Conn& connection, std::string& body) {
        while (true) {
            const auto sizeLine = Line(connection);
            if (!sizeLine) return false;
            // Parsing stops at the first character that is no hex digit, so a chunk extension is
            // ignored: "1a;x=y" gives 26.
            const unsigned long long size = std::strtoull(sizeLine->c_str(), nullptr, 16);
            if (size == 0) break;
            // The two extra bytes are the CRLF that closes the chunk's data; waiting for them here
            // lets the step below skip them without another check.
            if (body.size() + size > kMaxBodyBytes || !Need(connection, static_cast<size_t>(size) + 2)) return false;
            body.append(m_data, m_pos, static_cast<size_t>(size));
            // For a chunk of "hello" this moves on by 7: five bytes of data and the CRLF.
            m_pos += static_cast<size_t>(size) + 2;
        }
        while (true) {  // trailers up to the empty line
            const auto trailer = Line(connection);
            if (!trailer) return false;
            if (trailer->empty()) return true;
        }
    }

    // Splits the request line at its first and last space, so "GET /a?b=1 HTTP/1.1" gives the
    // method "GET" and the target "/a?b=1"; the version is not kept. A line with fewer than two
    // spaces is refused.
    static bool ParseHead(std::string_view head, HttpRequest& request) {
        size_t lineEnd = head.find("\r\n");
        const std::string_view first = head.substr(0, lineEnd);
        const size_t space1 = first.find(' ');
        const size_t space2 = first.rfind(' ');
        if (space1 == std::string_view::npos || space2 == space1) return false;
        request.method = std::string(first.substr(0, space1));
        request.target = std::string(first.substr(space1 + 1, space2 - space1 - 1));
        // Does not run at all when the request line stands alone, as its lineEnd is then npos.
        while (lineEnd != std::string_view::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) return false;
            request.headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
        }
        return true;
    }

    std::string m_data;
    size_t m_pos = 0;
};

// Scripted headers take precedence over the computed ones, so a test can announce a Content-Length
// that differs from the body. Without one the body's size is used: "not scripted" gives 12.
std::string BuildResponse(const HttpReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (!FindHeader(reply.headers, "Content-Length")) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (!FindHeader(reply.headers, "Connection")) out += "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

// Keeps a connection open without answering until the peer leaves or the socket is shut down.
void DrainUntilClosed(int fd) {
    // Reads the raw socket even under TLS, since the content is dropped and only the end of the
    // stream matters.
    char scratch[4096];
    while (true) {
        const ssize_t n = ::recv(fd, scratch, sizeof(scratch), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

}  // namespace

// A missing header and an empty one both give an empty string; HasHeader tells them apart.
std::string HttpRequest::Header(std::string_view name) const {
    const std::string* value = FindHeader(headers, name);
    return value ? *value : std::string();
}

bool HttpRequest::HasHeader(std::string_view name) const { return FindHeader(headers, name) != nullptr; }

// Without a '?' find gives npos and substr keeps the whole target; "/a?b=1" becomes "/a".
std::string HttpRequest::Path() const { return target.substr(0, target.find('?')); }

LoopbackHttpServer::LoopbackHttpServer(Mode mode) : m_mode(mode) {
    m_defaultReply.status = 404;
    m_defaultReply.body = "not scripted";
    if (mode == Mode::Https) {
        m_tls = std::make_unique<Tls>();
        std::string error;
        if (!m_tls->Make(m_certificatePem, error)) {
            // Records a test failure without throwing, so the object still exists but has no
            // accept thread.
            ADD_FAILURE() << "LoopbackHttpServer: " << error;
            return;
        }
    }
    win32::ScopedFd wake(::eventfd(0, EFD_CLOEXEC));
    uint16_t port = 0;
    win32::ScopedFd listening = BindLoopback(port);
    if (!wake.valid() || !listening.valid() || ::listen(listening.get(), 64) != 0) {
        ADD_FAILURE() << "LoopbackHttpServer: cannot listen on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    // The descriptors become members only after every step has succeeded, and the thread starts
    // last because AcceptLoop reads them without the lock.
    m_wakeFd = std::move(wake);
    m_listenFd = std::move(listening);
    m_port = port;
    m_acceptThread = std::thread(&LoopbackHttpServer::AcceptLoop, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock that RegisterConnection takes, so an accepted socket is either
        // already in the list and shut down here, or refused afterwards.
        m_stopping = true;
        // Wakes every thread blocked in a read, a write or a TLS handshake.
        for (int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
    }
    // Ends the waits in Pause, so a long scripted delay does not hold up destruction.
    m_changed.notify_all();
    if (m_wakeFd.valid()) {
        // An eventfd takes writes of eight bytes; the nonzero count makes it readable and ends the
        // poll in AcceptLoop.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd.get(), &one, sizeof(one));
    }
    if (m_acceptThread.joinable()) m_acceptThread.join();
    // The accept loop has ended, so the list no longer grows.
    for (std::thread& thread : m_connectionThreads) thread.join();
}

std::string LoopbackHttpServer::BaseUrl() const {
    return std::string(m_mode == Mode::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string LoopbackHttpServer::Url(std::string_view pathAndQuery) const { return BaseUrl() + std::string(pathAndQuery); }

// Replaces an earlier reply for the same path. The key must carry no query, because ChooseReply
// looks it up by HttpRequest::Path(). The reply is reused for as many requests as come.
void LoopbackHttpServer::SetReply(const std::string& path, HttpReply reply) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pathReplies[path] = std::move(reply);
}

// Queued replies are used once each, in order, whatever the path, and go ahead of the path replies
// and the default.
void LoopbackHttpServer::QueueReply(HttpReply reply) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(reply));
}

void LoopbackHttpServer::SetDefaultReply(HttpReply reply) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultReply = std::move(reply);
}

std::vector<HttpRequest> LoopbackHttpServer::Requests() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t LoopbackHttpServer::RequestCount() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// Counts requests since construction, so it returns true at once if enough have already arrived;
// false means the timeout ran out first.
bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

// Counts accepted connections, closed ones included, and also those that never delivered a
// readable request, so it can exceed RequestCount.
size_t LoopbackHttpServer::ConnectionCount() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool LoopbackHttpServer::WriteCertificatePem(const std::filesystem::path& file) const {
    if (m_certificatePem.empty()) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << m_certificatePem;
    // Closing before the stream is tested makes a failed flush, as on a full disk, count as a
    // failure.
    out.close();
    return static_cast<bool>(out);
}

void LoopbackHttpServer::AcceptLoop() {
    while (true) {
        pollfd fds[2] = {{m_listenFd.get(), POLLIN, 0}, {m_wakeFd.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before accepting, so a stop wins over a client that is waiting at the same
        // moment.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(m_listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Refused only once the server is stopping. The descriptor is in no list then, so it is
        // closed right here rather than through CloseConnection.
        if (!RegisterConnection(fd)) {
            ::close(fd);
            return;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Finished threads stay in the list until the destructor joins them. The new thread may
        // start while the lock is held; it then waits at its first use of the mutex.
        m_connectionThreads.emplace_back(&LoopbackHttpServer::Serve, this, fd);
    }
}

bool LoopbackHttpServer::RegisterConnection(int fd) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The test and the list entry happen under one lock; otherwise a socket could slip in after
    // the destructor's shutdown pass and leave its thread blocked in a read.
    if (m_stopping) return false;
    m_openFds.push_back(fd);
    ++m_connections;
    return true;
}

void LoopbackHttpServer::CloseConnection(int fd) {
    // Under the lock, so the destructor never shuts down a number that was closed and reused.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}

// Runs before the TLS handshake and before any read, so a stalled client gets no byte and its
// request is not recorded. With a queue of a stall and a 200, the first connection hangs and the
// second is served.
std::optional<HttpReply> LoopbackHttpServer::TakeStallReply() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_queue.empty()) {
        // Leaves another kind of reply in the queue for ChooseReply to take once the request is
        // read; it also shields this connection from a stalling default.
        if (m_queue.front().action != HttpReply::Action::Stall) return std::nullopt;
        HttpReply reply = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        return reply;
    }
    // The path is unknown before reading, so a stalling default stalls every unclaimed connection.
    if (m_defaultReply.action == HttpReply::Action::Stall) return m_defaultReply;
    return std::nullopt;
}

HttpReply LoopbackHttpServer::ChooseReply(const HttpRequest& request) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the reply is chosen or delayed, so WaitForRequests can return while the
    // client is still waiting for its answer.
    m_requests.push_back(request);
    m_changed.notify_all();
    if (!m_queue.empty()) {
        HttpReply reply = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        return reply;
    }
    const auto found = m_pathReplies.find(request.Path());
    return found != m_pathReplies.end() ? found->second : m_defaultReply;
}

// True when the whole delay has passed, false when the server stops first. New requests signal the
// same condition variable, but the predicate sends the wait back to sleep.
bool LoopbackHttpServer::Pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, delay, [this] { return m_stopping; });
}

void LoopbackHttpServer::Serve(int fd) {
    // Closes the socket on whichever return is taken. Declared before the Connection, it is
    // destroyed after it, so the TLS session is released while its descriptor is still open.
    struct Closer {
        LoopbackHttpServer* server;
        int fd;
        ~Closer() { server->CloseConnection(fd); }
    } closer{this, fd};

    if (TakeStallReply()) {
        DrainUntilClosed(fd);
        return;
    }
    Connection connection(fd);
    if (m_tls && !connection.StartTls(m_tls->credentials.get())) return;
    const std::optional<HttpRequest> request = RequestReader::Read(connection);
    if (!request) return;
    const HttpReply reply = ChooseReply(*request);
    // A stall set for a path can only be found after the request was read, so here it acts like
    // Silence: the request is recorded but not answered.
    if (reply.action == HttpReply::Action::Silence || reply.action == HttpReply::Action::Stall) {
        DrainUntilClosed(fd);
        return;
    }
    if (reply.delay.count() > 0 && !Pause(reply.delay)) return;
    // Comes after the delay, so a test can have the connection dropped late; the request is
    // recorded, yet no byte of a reply is sent.
    if (reply.action == HttpReply::Action::Close) return;
    // The closing alert follows only a complete reply. The write side is then shut so that the
    // client sees the end, while reading goes on: closing a socket with unread input can reset the
    // connection and lose the reply's tail.
    if (connection.WriteAll(BuildResponse(reply))) connection.EndTls();
    ::shutdown(fd, SHUT_WR);
    DrainUntilClosed(fd);  // let the client read everything before the socket goes
}

RefusingPort::RefusingPort() {
    // Bound but never put into listening, so connections to it are refused, while holding the
    // socket keeps other programs from taking the port.
    m_fd = BindLoopback(m_port);
    if (!m_fd.valid()) ADD_FAILURE() << "RefusingPort: cannot bind 127.0.0.1: " << std::strerror(errno);
}

std::string RefusingPort::Url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
}

namespace {

// Environment names are case-sensitive and programs differ in the spelling they read, so both are
// listed.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "ftp_proxy",   "FTP_PROXY"};

}  // namespace

ScopedNoProxy::ScopedNoProxy() {
    for (const char* name : kProxyVariables) {
        const char* value = std::getenv(name);
        // Copied before the variable is removed, since getenv's pointer need not stay valid after
        // that. A nullopt marks a variable that was unset, as distinct from one set to an empty
        // string.
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
}

ScopedNoProxy::~ScopedNoProxy() {
    for (const auto& [name, value] : m_saved) {
        // Puts back only what had a value, an empty one included; variables that were unset at
        // construction are left alone.
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
}

}  // namespace testing_support
