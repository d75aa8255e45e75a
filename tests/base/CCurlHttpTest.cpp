/*
 * Tests the GET and POST clients with real transfers against a server on the loopback address. A
 * test sets or queues replies, performs the request, then checks both ends: the client's result,
 * code, error text and body, and what the server recorded. The server's request and connection
 * counts tell how far a failed transfer got. HookedQuery lets a test look at, or call into, a
 * client while its transfer is running.
 */
#include "CCurlHttpBase.h"

#include <gtest/gtest.h>

#include <functional>

#include "CCurlHttpPost.h"
#include "CCurlHttpQuery.h"
#include "LoopbackHttpServer.h"
#include "TempDir.h"
#include "UrlCoding.h"

using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

// Every test talks to 127.0.0.1 only, never through a proxy of the machine's environment.
class CCurlHttpTest : public ::testing::Test {
protected:
    testing_support::ScopedNoProxy m_noProxy;
};

// Copies the text, so it can be searched and printed, and outlives a later change in the client.
std::wstring ErrorOf(CCurlHttpBase& client) { return client.GetErrorText(); }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// Walks libcurl's linked list; a null list counts as 0.
int HeaderCount(const CCurlHttpBase& client) {
    int count = 0;
    for (const curl_slist* line = client.Headers(); line; line = line->next) ++count;
    return count;
}

// A GET whose hooks a test can fill.
class HookedQuery : public CCurlHttpQuery {
public:
    using CCurlHttpQuery::CCurlHttpQuery;
    // Unset hooks are skipped, and the object then behaves as a plain CCurlHttpQuery.
    std::function<void(HookedQuery&)> onWrite;
    std::function<void(curl_infotype, const std::string&)> onDebug;

    // The hook runs before the base method takes the chunk. The base result must be passed on,
    // because libcurl ends a transfer whose write callback returns another count than it was
    // given.
    size_t OnWrite(const char* data, size_t size, size_t count) override {
        if (onWrite) onWrite(*this);
        return CCurlHttpQuery::OnWrite(data, size, count);
    }
    int OnDebug(curl_infotype type, const char* data, size_t size) override {
        if (onDebug) onDebug(type, std::string(data, size));
        return CCurlHttpQuery::OnDebug(type, data, size);
    }
};

}  // namespace

TEST_F(CCurlHttpTest, GetReturnsBodyAndSendsDefaultHeaders) {
    LoopbackHttpServer server;
    server.SetReply("/data", HttpReply::Answer(200, "hello", {{"Content-Type", "text/plain"}}));
    // The last two arguments are the connect and the total time limit; 0 sets no limit. The "%2B"
    // must arrive as written, since a decoded '+' could be read as a blank.
    CCurlHttpQuery query(server.Url("/data?x=1&y=%2B").c_str(), 0, 3000, 10000);
    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_EQ(query.Response(), "hello");
    EXPECT_EQ(std::string(query.GetResponse(), query.ResponseSize()), "hello");
    EXPECT_TRUE(query.Succeeded());
    EXPECT_STREQ(query.GetErrorText(), L"");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/data?x=1&y=%2B");
    EXPECT_EQ(requests[0].Header("connection"), "keep-alive");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
}

TEST_F(CCurlHttpTest, UrlReachesServerNormalised) {
    LoopbackHttpServer server;
    server.SetDefaultReply(HttpReply::Answer(200, "ok"));
    // Blanks and raw UTF-8 bytes get escaped, while escapes already present stay as they are:
    // "%e4" becomes neither "%E4" nor "%25e4".
    CCurlHttpQuery query(server.Url("/dir a/\xE4\xB8\xAD.png?q=a b&r=%e4%b8%ad").c_str(), 0, 3000, 10000);
    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/dir%20a/%E4%B8%AD.png?q=a%20b&r=%e4%b8%ad");
}

TEST_F(CCurlHttpTest, PostSendsBodyUnchanged) {
    std::string large(200 * 1024, 'x');
    // Puts other byte values among the 'x' characters: index 0 becomes a NUL, index 291 becomes
    // 40. A body cut at a NUL or altered on the way would differ.
    for (size_t i = 0; i < large.size(); i += 97) large[i] = static_cast<char>(i % 251);
    const struct {
        const char* name;
        std::string body;
    } kCases[] = {
        {"form", BuildFormBody({{"exception", "a&b=c"}, {"uid", "7"}})},
        {"NUL byte inside", std::string("a\0b", 3)},
        {"empty", ""},
        {"large", large},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps the request count at 1 and the recorded body that of
        // this case.
        LoopbackHttpServer server;
        server.SetReply("/DoLoadLog.php", HttpReply::Answer(200, "received"));
        CCurlHttpPost post(server.Url("/DoLoadLog.php").c_str(), 0, 0, 0);
        post.SetBody(c.body);
        ASSERT_TRUE(post.Perform()) << ErrorOf(post);
        EXPECT_EQ(post.Response(), "received");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, c.body);
    }
}

TEST_F(CCurlHttpTest, FormFieldsSurviveTheTrip) {
    LoopbackHttpServer server;
    server.SetDefaultReply(HttpReply::Answer(200, "ok"));
    CCurlHttpPost post(server.Url("/form").c_str(), 0, 0, 0);
    // The '&' and '=' inside the value must be escaped; sent raw, "x=1&y=2" would reach the server
    // as an extra field y.
    post.SetBody(BuildFormBody({{"exception", "x=1&y=2"}, {"mcode", "m"}}));
    ASSERT_TRUE(post.Perform()) << ErrorOf(post);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "exception=x%3D1%26y%3D2&mcode=m");  // two fields, no more
}

// Perform reports whether a reply arrived, not what its status says: a 500 or 404 succeeds with no
// error text, and its page is kept as the response.
TEST_F(CCurlHttpTest, EmptyBodyAndErrorStatusAreReplies) {
    const struct {
        const char* name;
        HttpReply reply;
    } kCases[] = {
        {"200 empty", HttpReply::Answer(200)},
        {"204", HttpReply::Answer(204, "", {{"Content-Length", "0"}})},
        {"500 with page", HttpReply::Answer(500, "oops")},
        {"404 empty", HttpReply::Answer(404)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.QueueReply(c.reply);
        CCurlHttpQuery query(server.Url("/").c_str(), 0, 3000, 10000);
        EXPECT_TRUE(query.Perform()) << ErrorOf(query);
        EXPECT_EQ(query.Response(), c.reply.body);
        EXPECT_STREQ(query.GetErrorText(), L"");
    }
}

TEST_F(CCurlHttpTest, EmptyWriteIsNoError) {
    // No transfer is started here; the write callback is called directly, so nothing needs to
    // listen at this address.
    CCurlHttpQuery query("http://127.0.0.1/", 0, 0, 0);
    EXPECT_EQ(query.OnWrite("", 1, 0), 0u);
    // A size of 0 makes the chunk empty whatever the count, so the null pointer must not be read.
    EXPECT_EQ(query.OnWrite(nullptr, 0, 5), 0u);
    EXPECT_EQ(query.OnWrite("abc", 1, 3), 3u);
    EXPECT_EQ(query.Response(), "abc");
}

TEST_F(CCurlHttpTest, TotalTimeOutEndsASilentOrSlowServer) {
    const struct {
        const char* name;
        HttpReply reply;
    } kCases[] = {
        {"silent", HttpReply::Of(HttpReply::Action::Silence)},
        {"slow", HttpReply::Answer(200, "late").After(std::chrono::seconds(30))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.QueueReply(c.reply);
        // The connect limit is off, so the total limit of 300 has to end the transfer. The slow
        // reply is due after 30 seconds, far too late to win.
        CCurlHttpQuery query(server.Url("/").c_str(), 0, 0, 300);
        EXPECT_FALSE(query.Perform());
        EXPECT_EQ(query.LastCode(), CURLE_OPERATION_TIMEDOUT);
        const std::wstring error = ErrorOf(query);
        EXPECT_TRUE(StartsWith(error, L"Error:HTTP请求失败,CCurlHttpBase::Perform\r\nTimeout was reached")) << error;
        EXPECT_FALSE(query.Succeeded());
        // The request did arrive, so it was the reply that was missing, and the client did not
        // send it again.
        EXPECT_EQ(server.RequestCount(), 1u);
    }
}

TEST_F(CCurlHttpTest, ConnectTimeOutEndsAStalledHandshake) {
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Https);
    server.QueueReply(HttpReply::Of(HttpReply::Action::Stall));
    testing_support::TempDir dir;
    const auto ca = dir.path() / "ca.pem";
    ASSERT_TRUE(server.WriteCertificatePem(ca));
    // No total limit: only the connect time-out can end this transfer.
    CCurlHttpQuery query(server.Url("/").c_str(), 0, 300, 0);
    // With the server's certificate accepted, a failed verification cannot be what ends the
    // transfer.
    query.SetCaFile(ca.string());
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.LastCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(StartsWith(ErrorOf(query), L"Error:HTTP请求失败,CCurlHttpBase::Perform\r\n")) << ErrorOf(query);
    // One connection without a request shows that the transfer stopped between the TCP connect and
    // the HTTP exchange. libcurl counts the TLS handshake as part of connecting, so the connect
    // limit applies there.
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(CCurlHttpTest, RefusedConnectionSaysSo) {
    testing_support::RefusingPort port;
    CCurlHttpQuery query(port.Url("/").c_str(), 0, 3000, 10000);
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.LastCode(), CURLE_COULDNT_CONNECT);
    const std::wstring error = ErrorOf(query);
    EXPECT_TRUE(StartsWith(error, L"Error:HTTP请求失败,CCurlHttpBase::Perform\r\nCouldn't connect to server")) << error;
    // The error must carry the details of this attempt as well as libcurl's general text, so the
    // port is looked for in it. Digits are ASCII, so widening them one by one is enough.
    const std::string portText = std::to_string(port.Port());
    EXPECT_NE(error.find(std::wstring(portText.begin(), portText.end())), std::wstring::npos) << error;
}

TEST_F(CCurlHttpTest, ClosedWithoutAnswerFails) {
    LoopbackHttpServer server;
    // The server accepts the connection and closes it without a byte, which libcurl reports
    // differently from a refused connection.
    server.QueueReply(HttpReply::Of(HttpReply::Action::Close));
    CCurlHttpQuery query(server.Url("/").c_str(), 0, 3000, 10000);
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.LastCode(), CURLE_GOT_NOTHING);
    EXPECT_TRUE(StartsWith(ErrorOf(query), L"Error:")) << ErrorOf(query);
}

TEST_F(CCurlHttpTest, OnlyWebProtocolsAreFetched) {
    testing_support::TempDir dir;
    // The file exists and has content, so the failure comes from the protocol and not from a
    // missing file.
    const auto file = dir.WriteFile("secret.txt", "local");
    CCurlHttpQuery query(("file://" + file.string()).c_str(), 0, 0, 0);
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.LastCode(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(query.Response().empty());
}

TEST_F(CCurlHttpTest, BusyObjectRefusesASecondRequest) {
    LoopbackHttpServer server;
    server.SetDefaultReply(HttpReply::Answer(200, "outer"));
    HookedQuery query(server.Url("/").c_str(), 0, 3000, 10000);
    int nested = 0;
    // Starts as true, so the test also fails if the hook never runs.
    bool nestedResult = true;
    std::wstring nestedError;
    query.onWrite = [&](HookedQuery& self) {
        // The write callback may run once per chunk; only the first call tries the nested request.
        if (nested++ > 0) return;
        EXPECT_TRUE(self.IsBusy());
        nestedResult = self.Perform();
        // Taken inside the hook, while the text still belongs to the refused call and the outer
        // transfer has not finished.
        nestedError = self.GetErrorText();
    };
    EXPECT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nestedError, L"Error:请求正在进行,CCurlHttpBase::Perform");
    // The refusal must not disturb the running transfer: its body arrives whole, and the server
    // sees a single request.
    EXPECT_EQ(query.Response(), "outer");
    EXPECT_FALSE(query.IsBusy());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(CCurlHttpTest, ExecuteMarksTheRequest) {
    LoopbackHttpServer server;
    server.SetDefaultReply(HttpReply::Answer(200, "x"));
    HookedQuery query(server.Url("/").c_str(), 0, 3000, 10000);
    bool inRequest = false;
    // The mark can be seen only while the transfer runs, so it is read from the write hook and
    // checked again after Execute returns.
    query.onWrite = [&](HookedQuery& self) { inRequest = self.IsInRequest(); };
    EXPECT_TRUE(query.Execute()) << ErrorOf(query);
    EXPECT_TRUE(inRequest);
    EXPECT_FALSE(query.IsInRequest());
}

// One object goes through a failure and two successes. Error text, code, body and header list must
// each describe the latest run alone.
TEST_F(CCurlHttpTest, SecondPerformStartsClean) {
    testing_support::RefusingPort port;
    LoopbackHttpServer server;
    server.QueueReply(HttpReply::Answer(200, "first"));
    server.QueueReply(HttpReply::Answer(200, "second"));
    CCurlHttpQuery query(port.Url("/").c_str(), 0, 3000, 10000);
    EXPECT_FALSE(query.Perform());
    EXPECT_STRNE(query.GetErrorText(), L"");

    query.SetUrl(server.Url("/"));
    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_STREQ(query.GetErrorText(), L"");
    EXPECT_EQ(query.LastCode(), 0);
    EXPECT_EQ(query.Response(), "first");
    // The two default header lines. A list that grew with each run would hold at least four by
    // now.
    EXPECT_EQ(HeaderCount(query), 2);

    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_EQ(query.Response(), "second");  // not appended to the first reply
    EXPECT_EQ(HeaderCount(query), 2);
}

TEST_F(CCurlHttpTest, AlternativeUrlWins) {
    LoopbackHttpServer server;
    server.SetReply("/alt", HttpReply::Answer(200, "alt"));
    // The main address has no reply of its own set, so the body "alt" can come only from the
    // alternative one.
    CCurlHttpQuery query(server.Url("/main").c_str(), 0, 3000, 10000);
    query.SetAltUrl(server.Url("/alt"));
    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_EQ(query.Response(), "alt");
}

TEST_F(CCurlHttpTest, TlsNeedsTheServersCertificate) {
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Https);
    server.SetDefaultReply(HttpReply::Answer(200, "secret"));
    testing_support::TempDir dir;
    const auto ca = dir.path() / "ca.pem";
    ASSERT_TRUE(server.WriteCertificatePem(ca));

    // No CA file is set, so the server's own certificate cannot be verified and the transfer must
    // fail.
    CCurlHttpQuery untrusted(server.Url("/").c_str(), 0, 3000, 10000);
    EXPECT_FALSE(untrusted.Perform());
    EXPECT_EQ(untrusted.LastCode(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(StartsWith(ErrorOf(untrusted), L"Error:HTTP请求失败,CCurlHttpBase::Perform\r\n")) << ErrorOf(untrusted);
    EXPECT_TRUE(untrusted.Response().empty());
    // Verification fails during the handshake, before the request is sent, so neither the path nor
    // any header reaches an unverified server.
    EXPECT_EQ(server.RequestCount(), 0u);

    CCurlHttpQuery trusted(server.Url("/path?q=1").c_str(), 0, 3000, 10000);
    // The same server and certificate now pass; the CA file is the difference that counts.
    trusted.SetCaFile(ca.string());
    ASSERT_TRUE(trusted.Perform()) << ErrorOf(trusted);
    EXPECT_EQ(trusted.Response(), "secret");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/path?q=1");
}

TEST_F(CCurlHttpTest, VerboseTraceReachesTheDebugHook) {
    LoopbackHttpServer server;
    server.SetDefaultReply(HttpReply::Answer(200, "traced"));
    HookedQuery query(server.Url("/trace").c_str(), 0, 3000, 10000);
    std::string headerOut;
    query.onDebug = [&](curl_infotype type, const std::string& text) {
        // libcurl also reports text, incoming headers and body data through this callback. Only
        // outgoing headers are collected, in pieces if they come so, and the request line must
        // stand first.
        if (type == CURLINFO_HEADER_OUT) headerOut += text;
    };
    query.SetVerbose(true);
    ASSERT_TRUE(query.Perform()) << ErrorOf(query);
    EXPECT_EQ(headerOut.rfind("GET /trace HTTP/1.1\r\n", 0), 0u) << headerOut;
    // Called directly: the hook has to return 0, the value libcurl requires of a debug callback.
    EXPECT_EQ(query.OnDebug(CURLINFO_TEXT, "line", 4), 0);
}
