/*
 * Runs the image widget against an HTTP server on the loopback interface, with downloads on a
 * worker thread. When a picture is ready a message reaches the host window, which records it and
 * hands it to the widget named in lParam. The tests therefore have to pump messages until enough
 * pictures are recorded, and can then read pixels. They cover attribute order, repeated and
 * emptied URLs, and widgets destroyed in the middle of a download.
 */
#include "SImageWndEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "SNamedColor.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

constexpr COLORREF kRed = RGBA(255, 0, 0, 255);

// A picture of one colour, so a pixel read inside it needs no exact position. The default size
// equals the widget's 40 x 40, which keeps scaling out of the result.
std::string RedPng(int size = 40) {
    return paint_test::PaintPng(size, size, [size](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, size, size), kRed); });
}

// Widens byte by byte, which is right for ASCII text such as these URLs but would garble
// multi-byte characters.
SStringW WideUrl(const LoopbackHttpServer& server, const char* path) {
    const std::string url = server.Url(path);
    return SStringW(std::wstring(url.begin(), url.end()));
}

// Passes the picture message on to the widget named by it, as the caption part does.
class AvatarHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID) override {
        if (msg != CLoadFile::kMsgPictureLoaded) {
            return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
        }
        // Recorded before the widget is looked up, so a message whose widget has gone is counted
        // too, and a test can prove that none came.
        received.emplace_back(wParam, lParam);
        // lParam carries a handle and not a pointer, so a widget destroyed in the meantime gives
        // null and is skipped. The message is sent and not posted: the widget has handled it by
        // the time this dispatch ends, and a test that sees the count may read pixels at once.
        if (SWindow* wnd = SWindow::GetWindowFromSwnd(static_cast<SWND>(lParam))) wnd->SSendMessage(msg, wParam, lParam);
        lResult = 0;
        return TRUE;
    }
    std::vector<std::pair<WPARAM, LPARAM>> received;
};

// Members are destroyed in reverse order, so the host goes first, then the server, the kit and
// noProxy. img is borrowed from the host and is stale after a reset until the next Open.
class SImageWndExThreadTest : public testing_support::CleanQueueTest {
protected:
    SImageWndExThreadTest() { RegisterWidgetFactories(kit.app()); }
    void Open(const std::string& attrs) {
        kit.WriteRes("layout", "av.xml",
                     "<SOUI width='40' height='40'><root colorBkgnd='#FFFFFF'><imgex name='img' pos='0,0' size='40,40' " +
                         attrs + "/></root></SOUI>");
        host = std::make_unique<AvatarHost>(L"LAYOUT:av");
        ASSERT_NE(host->Create(nullptr, WS_POPUP, 0, 0, 0, 40, 40), nullptr);
        img = host->FindChildByName2<SImageWndEx>(L"img");
        ASSERT_NE(img, nullptr);
    }
    // The count belongs to the host, so it starts at zero again with each Open. The result is
    // false when the pictures do not come within the limit, which callers turn into a failure.
    bool PumpUntilPictures(size_t count) {
        return testing_support::PumpUntil([&] { return host->received.size() >= count; }, 30);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host->RenderBackBuffer(), x, y); }
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) out.push_back(r.Path());
        return out;
    }
    // Handles whatever the workers posted before they were joined.
    static void PumpPosted() {
        // PeekMessageW does not wait, so the loop ends as soon as the queue is empty. That is
        // enough only once the worker has finished and can post nothing more.
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    testing_support::ScopedNoProxy noProxy;
    testing_support::KitTestApp kit;
    LoopbackHttpServer server;
    std::unique_ptr<AvatarHost> host;  // goes before the server: its loads end first
    SImageWndEx* img = nullptr;
};

}  // namespace

TEST_F(SImageWndExThreadTest, APictureFromTheLayoutsUrlShowsWhenTheHostPassesTheMessageOn) {
    server.SetReply("/a.png", HttpReply::Answer(200, RedPng(), {{"Content-Type", "image/png"}}));
    Open("url='" + server.Url("/a.png") + "'");
    ASSERT_TRUE(PumpUntilPictures(1));
    // The message holds no picture, just 0 and the widget's handle. The widget gets the picture
    // from its own asynchronous bitmap.
    EXPECT_EQ(host->received.front(), (std::pair<WPARAM, LPARAM>{0, static_cast<LPARAM>(img->GetSwnd())}));
    EXPECT_EQ(Px(20, 20), paint_test::ToPixel(kRed));
    EXPECT_EQ(Px(0, 0), paint_test::ToPixel(kRed));
    EXPECT_TRUE(img->GetAsyncBitmap()->HasState(CASyncBitmap::kStateLoaded));
}

TEST_F(SImageWndExThreadTest, TheShapeSetBeforeTheUrlCropsTheAvatar) {
    server.SetDefaultReply(HttpReply::Answer(200, RedPng()));
    // Attributes are applied in the order written, and setting url starts the load with the shape
    // known at that moment. A shape that follows the url comes too late for this picture, which
    // stays square.
    const struct {
        const char* before;
        const char* after;
        bool round;
    } kCases[] = {{"shape='circle' filter='high' ", "", true}, {"", " shape='circle'", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.round);
        Open(std::string(c.before) + "url='" + server.Url("/a.png") + "'" + c.after);
        ASSERT_TRUE(PumpUntilPictures(1));
        EXPECT_EQ(Px(20, 20), paint_test::ToPixel(kRed));
        // The corners of a round avatar are transparent: the white background shows.
        EXPECT_EQ(Px(1, 1), c.round ? 0xFFFFFFFFu : paint_test::ToPixel(kRed));
        EXPECT_EQ(Px(38, 38), c.round ? 0xFFFFFFFFu : paint_test::ToPixel(kRed));
        host.reset();
    }
}

TEST_F(SImageWndExThreadTest, TheSameUrlLoadsAgainUnlessOnlyChangesLoad) {
    server.SetDefaultReply(HttpReply::Answer(200, RedPng()));
    // Setting /a.png twice and then /b.png makes three requests by default. With url_changeLoad
    // the repeated /a.png is skipped, which leaves two.
    const struct {
        const char* attrs;
        std::vector<std::string> paths;
    } kCases[] = {{"", {"/a.png", "/a.png", "/b.png"}}, {"url_changeLoad='1' ", {"/a.png", "/b.png"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        // A server of its own for each case, so the recorded requests begin empty and hold nothing
        // from the case before.
        LoopbackHttpServer local;
        local.SetDefaultReply(HttpReply::Answer(200, RedPng()));
        Open(c.attrs);
        img->SetAttribute(L"url", WideUrl(local, "/a.png"));
        img->SetAttribute(L"url", WideUrl(local, "/a.png"));
        img->SetAttribute(L"url", WideUrl(local, "/b.png"));
        // One worker runs the loads in order: the last one's picture ends the run.
        ASSERT_TRUE(PumpUntilPictures(c.paths.size()));
        std::vector<std::string> paths;
        for (const auto& r : local.Requests()) paths.push_back(r.Path());
        EXPECT_EQ(paths, c.paths);
        // Dropped while local still exists, so the host's loads end before the server they talk
        // to.
        host.reset();
    }
}

TEST_F(SImageWndExThreadTest, EmptyingTheUrlHidesThePictureAtOnce) {
    server.SetDefaultReply(HttpReply::Answer(200, RedPng()));
    Open("url='" + server.Url("/a.png") + "'");
    ASSERT_TRUE(PumpUntilPictures(1));
    ASSERT_EQ(Px(20, 20), paint_test::ToPixel(kRed));
    img->SetAttribute(L"url", L"");
    // No message is pumped between the attribute and this check, so the bitmap has to be cleared
    // within SetAttribute itself.
    EXPECT_EQ(img->GetAsyncBitmap()->GetBitmap(), nullptr);
    EXPECT_EQ(Px(20, 20), 0xFFFFFFFFu);
}

TEST_F(SImageWndExThreadTest, AWidgetDestroyedDuringItsDownloadEndsItAndGetsNothing) {
    const struct {
        const char* what;
        HttpReply reply;
        bool wholeHost;
    } kCases[] = {{"a silent server", HttpReply::Of(HttpReply::Action::Silence), false},
                  {"a picture that comes late", HttpReply::Answer(200, RedPng()).After(std::chrono::milliseconds(300)), false},
                  {"the host goes with it", HttpReply::Of(HttpReply::Action::Silence), true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer local;
        local.SetDefaultReply(c.reply);
        Open("");
        // A share in the holder keeps it alive after its widget is destroyed, so the test can
        // still see that no bitmap was put into it.
        std::shared_ptr<CASyncBitmap> holder = img->GetAsyncBitmap();
        img->SetAttribute(L"url", WideUrl(local, "/a.png"));
        // Waits until the request has arrived, so the destruction below meets a download under way
        // and not one that has yet to start.
        ASSERT_TRUE(local.WaitForRequests(1, std::chrono::seconds(20)));
        if (c.wholeHost) {
            host.reset();  // cancels the load and waits for it
            PumpPosted();
            // The list of received messages went with the host, so the holder is what remains to
            // check here.
            EXPECT_EQ(holder->GetBitmap(), nullptr);
            continue;
        }
        ASSERT_TRUE(host->GetRoot()->DestroyChild(img));  // cancels the load and waits for it
        img = nullptr;
        PumpPosted();
        EXPECT_TRUE(host->received.empty());
        EXPECT_EQ(local.RequestCount(), 1u);  // no second try after the cancel
        host.reset();
    }
}
