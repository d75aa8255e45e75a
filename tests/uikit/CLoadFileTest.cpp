/*
 * Runs picture loads against a loopback HTTP server and local files, and counts the requests to
 * pin down the retry rules. One attempt is up to two tries: a plain one that does not follow
 * redirects, then one that does. A load that succeeds fills the shared bitmap and posts a message
 * to its host window, if that window still exists. Load runs the task on the calling thread, so
 * the result and the requests can be checked as soon as it returns.
 */
#include "CLoadFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/PaintTestPixels.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "SNamedColor.h"
#include "TempDir.h"
#include "TestWindow.h"

using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

std::string RedPng() {
    return paint_test::PaintPng(8, 8, [](SOUI::SRenderTarget& rt) { rt.FillRect(SOUI::CRect(0, 0, 8, 8), SOUI::RGBA(255, 0, 0, 255)); });
}

// Widens byte by byte, which is right for ASCII only, so the addresses given to Load have to be
// ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class CLoadFileTest : public testing_support::CleanQueueTest {
protected:
    // Runs one load of `url` on this thread with short limits; true when a picture came.
    bool Load(const std::string& url, int attempts, HWND host = nullptr) {
        CLoadFile::Limits limits;
        limits.connectTimeoutMs = 2000;
        limits.sendTimeoutMs = 2000;
        limits.receiveTimeoutMs = 5000;
        limits.attempts = attempts;
        // 77 is the widget handle, which the task hands back as the LPARAM of its message.
        CLoadFile task(host, Wide(url), bitmap, 77, limits);
        return task.Run();
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) out.push_back(r.Path());
        return out;
    }

    // Declared before the server, so it is in force first and is undone last, members being
    // destroyed in reverse order.
    testing_support::ScopedNoProxy noProxy;
    LoopbackHttpServer server;
    std::shared_ptr<CASyncBitmap> bitmap = std::make_shared<CASyncBitmap>();
};

}  // namespace

TEST_F(CLoadFileTest, APictureServedWithOkIsHeld) {
    server.SetReply("/a.png", HttpReply::Answer(200, RedPng(), {{"Content-Type", "image/png"}}));
    ASSERT_TRUE(Load(server.Url("/a.png"), 3));
    // Three attempts were allowed, but the first good answer ends the load.
    EXPECT_EQ(server.RequestCount(), 1u);
    ASSERT_NE(bitmap->GetBitmap(), nullptr);
    // Pixels read as alpha, red, green, blue, so opaque red is 0xFFFF0000; with red and blue
    // swapped it would be 0xFF0000FF.
    EXPECT_EQ(SOUI::SBitmap::GetPixel(bitmap->GetBitmap().get(), 4, 4), 0xFFFF0000u);
    EXPECT_TRUE(bitmap->HasState(CASyncBitmap::kStateLoaded));
}

// When nothing works the requests are twice the attempts: 3 attempts make 6. A success stops the
// count at once: with 500 and 503 queued, the first attempt is used up and the third request, the
// plain try of the second attempt, brings the picture.
TEST_F(CLoadFileTest, FailedAnswersUseUpAttemptsOfTwoRequestsEach) {
    const struct {
        const char* what;
        std::vector<HttpReply> queued;  // then the default reply
        HttpReply fallback;
        int attempts;
        bool loaded;
        size_t requests;
    } kCases[] = {
        {"an error page is no picture", {}, HttpReply::Answer(404, "<html><body>Not found</body></html>", {{"Content-Type", "text/html"}}), 3, false, 6},
        {"a picture sent with an error status", {}, HttpReply::Answer(404, RedPng()), 1, false, 2},
        {"a 200 that is no picture", {}, HttpReply::Answer(200, "hello, not a picture"), 2, false, 4},
        {"an empty 200", {}, HttpReply::Answer(200, ""), 1, false, 2},
        {"a server error, then the picture in the second attempt",
         {HttpReply::Answer(500, "busy"), HttpReply::Answer(503, "busy")}, HttpReply::Answer(200, RedPng()), 3, true, 3},
        {"the plain try fails, the second try of the same attempt succeeds",
         {HttpReply::Answer(500, "busy")}, HttpReply::Answer(200, RedPng()), 3, true, 2},
        {"a closed connection", {}, HttpReply::Of(HttpReply::Action::Close), 2, false, 4},
        {"no attempts", {}, HttpReply::Answer(200, RedPng()), 0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A server for each row, so its request count starts at zero and no queued reply is left
        // over.
        LoopbackHttpServer local;
        for (const auto& reply : c.queued) local.QueueReply(reply);
        local.SetDefaultReply(c.fallback);
        // A fresh bitmap, or the picture from an earlier row would make a failed load look loaded.
        bitmap = std::make_shared<CASyncBitmap>();
        // Status and body must both be good: the 404 that carries a real PNG fails, and so does
        // the 200 that carries text.
        EXPECT_EQ(Load(local.Url("/pic"), c.attempts), c.loaded);
        EXPECT_EQ(local.RequestCount(), c.requests);
        EXPECT_EQ(bitmap->GetBitmap() != nullptr, c.loaded);
        EXPECT_EQ(bitmap->HasState(CASyncBitmap::kStateLoaded), c.loaded);
    }
}

TEST_F(CLoadFileTest, OnlyTheSecondTryFollowsARedirect) {
    server.SetReply("/old", HttpReply::Answer(302, "", {{"Location", "/new.png"}}));
    server.SetReply("/new.png", HttpReply::Answer(200, RedPng()));
    ASSERT_TRUE(Load(server.Url("/old"), 1));
    // One attempt: the plain try asks for /old and takes the 302 as a failure, then the second try
    // asks for /old again and goes on to /new.png.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/old", "/old", "/new.png"}));
    EXPECT_NE(bitmap->GetBitmap(), nullptr);
}

TEST_F(CLoadFileTest, ARedirectAwayFromTheWebIsRefused) {
    testing_support::TempDir dir;
    // The redirect points to a real, readable picture, so the load can fail only because the new
    // address is refused.
    const auto png = dir.WriteFile("local.png", RedPng());
    server.SetReply("/old", HttpReply::Answer(302, "", {{"Location", "file://" + png.string()}}));
    EXPECT_FALSE(Load(server.Url("/old"), 2));
    // Two attempts of two tries each ask for /old, and none of them gets any further.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/old", "/old", "/old", "/old"}));
    EXPECT_EQ(bitmap->GetBitmap(), nullptr);
}

TEST_F(CLoadFileTest, ASilentServerTimesOutEveryTry) {
    server.SetDefaultReply(HttpReply::Of(HttpReply::Action::Silence));
    CLoadFile::Limits limits;
    limits.connectTimeoutMs = 1000;
    limits.sendTimeoutMs = 100;
    // The connection is made and the request is received, so it is this limit that ends each try.
    // Two attempts make four tries, roughly 0.8 seconds of waiting.
    limits.receiveTimeoutMs = 200;
    limits.attempts = 2;
    CLoadFile task(nullptr, Wide(server.Url("/slow")), bitmap, 1, limits);
    EXPECT_FALSE(task.Run());
    EXPECT_EQ(server.RequestCount(), 4u);
}

TEST_F(CLoadFileTest, AnUnreachableHostFailsEveryAttempt) {
    testing_support::RefusingPort port;
    EXPECT_FALSE(Load(port.Url("/a.png"), 3));
    EXPECT_EQ(bitmap->GetBitmap(), nullptr);
}

TEST_F(CLoadFileTest, ALoadedPictureIsPostedToTheLivingHostWithTheWidgetHandle) {
    std::vector<std::pair<WPARAM, LPARAM>> got;
    // The window procedure keeps the parameters of the load message alone and passes everything on
    // to the default handling.
    testing_support::TestWindow host([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == CLoadFile::kMsgPictureLoaded) got.emplace_back(w, l);
        return DefWindowProcW(h, msg, w, l);
    });
    server.SetDefaultReply(HttpReply::Answer(200, RedPng()));
    ASSERT_TRUE(Load(server.Url("/a.png"), 1, host.Handle()));
    // The message is posted, not sent, so it arrives only once this thread pumps its queue.
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !got.empty(); }, 20));
    EXPECT_EQ(CLoadFile::kMsgPictureLoaded, 0x2B11u);
    EXPECT_EQ(got.front(), (std::pair<WPARAM, LPARAM>{0, 77}));

    // A host that is gone gets nothing, and the load still counts.
    HWND dead = nullptr;
    {
        // Destroyed at the end of the block, which leaves a handle that was once real but no
        // longer names a window.
        testing_support::TestWindow gone;
        dead = gone.Handle();
    }
    ASSERT_TRUE(Load(server.Url("/a.png"), 1, dead));
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(CLoadFileTest, AFileAddressLoadsThePathWhateverTheCaseOfItsPrefix) {
    testing_support::TempDir dir;
    const std::string path = dir.WriteFile("a.png", RedPng()).string();
    // The path begins with a slash, so each address has three slashes in a row. The temporary file
    // is the same for all three spellings.
    for (const std::string prefix : {"file://", "FILE://", "File://"}) {
        SCOPED_TRACE(prefix);
        bitmap = std::make_shared<CASyncBitmap>();
        EXPECT_TRUE(Load(prefix + path, 1));
        EXPECT_NE(bitmap->GetBitmap(), nullptr);
    }
    EXPECT_FALSE(Load("file://" + path + ".missing", 3));
    // File addresses are read from disk, and even a missing file is not asked for over HTTP.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(CLoadFileTest, LocalPathsLoseEveryFilePrefixAndKeepTheRoot) {
    const struct {
        const wchar_t* url;
        const wchar_t* path;
    } kCases[] = {{L"file:///home/u/a.png", L"/home/u/a.png"},
                  {L"FILE:///tmp/a.png", L"/tmp/a.png"},
                  {L"file:///tmp/file:///b.png", L"/tmp//b.png"},
                  {L"file://host/a.png", L""},
                  {L"http://x/file:///a.png", L""},
                  {L"", L""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CLoadFile::LocalPathOf(c.url), c.path);
    }
}

TEST_F(CLoadFileTest, ACancelledTaskMakesNoAttempt) {
    server.SetDefaultReply(HttpReply::Answer(200, RedPng()));
    CLoadFile task(nullptr, Wide(server.Url("/a.png")), bitmap, 1, CLoadFile::Limits{});
    // The cancel is seen before the first try, so Run fails without a single request.
    task.Cancel();
    EXPECT_FALSE(task.Run());
    EXPECT_EQ(server.RequestCount(), 0u);
}
