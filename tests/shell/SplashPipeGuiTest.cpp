/*
 * Runs the real splash program through SplashPipe on an X display and judges it from outside, by
 * the pixels a user would see. The test launches the splash, sends a status text and two progress
 * values, then finds the window by its title and captures it repeatedly until the bar and the text
 * appear. Polling is needed because the splash is a separate process that draws in its own time.
 * Ending the pipe must come last, since it takes the window away.
 */
#include "SplashPipe.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ProcessApi.h"
#include "RecordingSplash.h"
#include "TestOutput.h"
#include "Utf.h"

// Last: X11's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using ScopedDisplay = std::unique_ptr<Display, DisplayCloser>;
struct ImageDestroyer {
    // Frees the pixel buffer together with the XImage structure.
    void operator()(XImage* i) const { XDestroyImage(i); }
};
using ScopedImage = std::unique_ptr<XImage, ImageDestroyer>;

// The top-level window whose title is `title` (no window manager: it is a child of the root).
Window FindWindow(Display* display, const char* title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        // A window counts only once it is viewable, so one that has its title but is not yet
        // mapped is passed over and the caller polls again.
        if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

// Tries `done` about every 50 ms for ten seconds. Whatever the last call of `done` stored in
// captured variables stays there for the caller.
bool PollUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Masks off everything above the low 24 bits, because a 32-bit pixel may carry padding or alpha
// there.
uint32_t PixelAt(XImage* image, int x, int y) { return static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF; }

bool SavePng(XImage* image, const std::string& file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image->height; ++y) {
        // Rows are stepped by cairo's stride in bytes, which may exceed width * 4; RGB24 keeps
        // each pixel in a native 32-bit word.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < image->width; ++x) row[x] = PixelAt(image, x, y);
    }
    // Cairo must be told that the pixels were written behind its back before it reads the surface
    // again.
    cairo_surface_mark_dirty(surface);
    const bool saved = cairo_surface_write_to_png(surface, testing_support::TestOutputPath(file).c_str()) ==
                       CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return saved;
}

bool IsNearWhite(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 0xF0 && ((rgb >> 8) & 0xFF) > 0xF0 && (rgb & 0xFF) > 0xF0; }

TEST(SplashPipeGuiTest, SplashShowsTitleStatusAndProgressCentredAndEndsOnExit) {
    ScopedDisplay display(XOpenDisplay(nullptr));
    if (!display) GTEST_SKIP() << "no display";
    testing_support::RecordingSplash surroundings;  // the private runtime folder
    SplashPipe::ResetInstanceForTest(win32::DecodeUtf8(PELLORA_SPLASH_PROGRAM));
    SplashPipe& pipe = SplashPipe::Instance();
    ASSERT_EQ(pipe.Launch(), 0);
    ASSERT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Greeted);

    pipe.SendState("加载中...");
    pipe.SendProgress(30);
    pipe.SendProgress(60);

    Window window = 0;
    ASSERT_TRUE(PollUntil([&] { return (window = FindWindow(display.get(), "PelloraRODiver")) != 0; }));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    const Screen* screen = DefaultScreenOfDisplay(display.get());
    // With the root as parent, x and y are screen coordinates. The 2 px tolerance absorbs the
    // rounding of the integer halves.
    EXPECT_NEAR(attributes.x + attributes.width / 2, WidthOfScreen(screen) / 2, 2);
    EXPECT_NEAR(attributes.y + attributes.height / 2, HeightOfScreen(screen) / 2, 2);

    // The bar, 32 px in from the edges and 32 px above the bottom, is filled to 60 %.
    const int barY = attributes.height - 32 - 3;
    // For a window 464 px wide the bar is 400 px and its 60 % fill ends at x = 272; the probes at
    // 55 % and 65 % land on 252 and 292, one on each side of that edge.
    const int barWidth = attributes.width - 64;
    ScopedImage image;
    const auto capture = [&] {
        image.reset(XGetImage(display.get(), window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
        return image != nullptr;
    };
    // Capturing comes first in the condition, so a failed capture gives false before PixelAt can
    // touch a null image.
    EXPECT_TRUE(PollUntil([&] {
        return capture() && IsNearWhite(PixelAt(image.get(), 32 + barWidth * 55 / 100, barY)) &&
               !IsNearWhite(PixelAt(image.get(), 32 + barWidth * 65 / 100, barY));
    }));
    // The status line, left of the percentage and above the bar, shows its text (the spinner
    // beside it turns for ever).
    const auto statusShown = [&] {
        for (int y = barY - 35; y < barY - 10; ++y) {
            for (int x = 50; x < attributes.width / 2; ++x) {
                const uint32_t rgb = PixelAt(image.get(), x, y);
                // Slightly see-through white over the blue.
                if (((rgb >> 16) & 0xFF) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xC0 && (rgb & 0xFF) > 0xC0) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(PollUntil([&] { return capture() && statusShown(); })) << "no status line";
    ASSERT_TRUE(capture());
    EXPECT_TRUE(SavePng(image.get(), "splash.png"));

    pipe.End();
    ASSERT_EQ(WaitForSingleObject(pipe.GetProcess(), 0), WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query cannot pass for a normal exit.
    DWORD exitCode = 99;
    GetExitCodeProcess(pipe.GetProcess(), &exitCode);
    EXPECT_EQ(exitCode, 0u);  // ended on "exit:", not killed
    // Ends the record while `surroundings`, and with it the runtime folder, still exists.
    SplashPipe::ResetInstanceForTest();
}

}  // namespace
