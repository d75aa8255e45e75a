// WHOLE-BATCH BENCHMARK THROUGH THE REAL VIDEO PAGE (not a test; ctest does not run it).
//
// Builds the main window with the real video compression page on the display, in a temporary data
// folder, lists 50 small generated clips, presses "批量压缩" and runs the program's own loop
// (GetMessage, DispatchMessage) until the report opens. Every tick of the progress timer (38) and
// every finished row's 1045 handler is timed on the UI thread; the count, median and longest of
// each are printed beside one frame (16.7 ms), with the batch time.
//
//   cmake --build build --target video_page_batch_bench
//   xvfb-run -a build/bench/video_page_batch_bench [clips, default 50]

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CVVideoCompressPart.h"
#include "PageFixture.h"
#include "SDisplaySetup.h"
#include "VideoTestSupport.h"
#include "MediaInfoProber.h"
#include "Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's CPU time: a handler that used little of its wall time was not scheduled.
Clock::duration ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

struct Timing {
    Clock::duration wall;
    Clock::duration cpu;
};
std::vector<Timing> g_ticks;     // timer 38
std::vector<Timing> g_finished;  // 1045 for one row

// The real page, its two handlers timed.
class TimedVideoPage : public CVVideoCompressPart {
public:
    using CVVideoCompressPart::CVVideoCompressPart;

    void OnTimer(UINT_PTR timerId) override {
        const Clock::time_point begin = Clock::now();
        const Clock::duration cpu = ThreadCpu();
        CVVideoCompressPart::OnTimer(timerId);
        if (timerId == kProgressTimer) g_ticks.push_back({Clock::now() - begin, ThreadCpu() - cpu});
    }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        const Clock::time_point begin = Clock::now();
        const Clock::duration cpu = ThreadCpu();
        const LRESULT result = CVVideoCompressPart::OnMessage(msg, wParam, lParam);
        if (msg == kMsgMissionDone && lParam == 0 && wParam != 0) {
            g_finished.push_back({Clock::now() - begin, ThreadCpu() - cpu});
        }
        return result;
    }
};

class VideoPageBench : public shell_testing::PageFixture<TimedVideoPage> {
public:
    void TestBody() override {}
    using PageFixture::App;
    using PageFixture::Main;
    using PageFixture::Page;
};

void Report(const char* what, const std::vector<Timing>& timings) {
    if (timings.empty()) {
        std::printf("%-22s %6d\n", what, 0);
        return;
    }
    std::vector<Clock::duration> wall;
    std::vector<Clock::duration> cpu;
    for (const Timing& t : timings) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-22s %6zu %10.3f %10.3f %10.3f %10.3f %10.1f\n", what, wall.size(), Ms(wall[wall.size() / 2]),
                Ms(wall.back()), Ms(cpu[cpu.size() / 2]), Ms(cpu.back()), 1000.0 / 60.0);
}

int Fail(const char* what) {
    std::fprintf(stderr, "video_page_batch_bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int clipCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    if (std::getenv("DISPLAY") == nullptr) return Fail("no display: run it under xvfb-run -a");
    std::setlocale(LC_ALL, "C.UTF-8");
    // MediaInfo is asked through the built prober: the benchmark is not in the program's folder.
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    testing_support::TempDir work;
    std::vector<std::wstring> paths;
    // Two kinds in turn: 2 s 320x240 at 30 and at 15 frames per second, H.264 with AAC.
    for (int i = 0; i < clipCount; ++i) {
        const char* kind = i % 2 == 0 ? "h264-30.mp4" : "h264-15.mp4";
        paths.push_back(video_test::Wide(video_test::CopyClip(kind, work.path() / ("clip-" + std::to_string(i) + ".mp4"))));
    }
    std::printf("video page batch benchmark: %d clips of 2 s 320x240 in %s\n", clipCount, work.path().c_str());

    VideoPageBench bench;
    if (!SOUI::SDisplaySetup::Install(bench.App())) return Fail("the display could not be set up");
    std::optional<Clock::time_point> reportAt;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) {
        // The first box after the start is the report: the batch has ended.
        if (!reportAt) reportAt = Clock::now();
        PostQuitMessage(0);
        return std::optional<INT_PTR>(2);
    });
    TimedVideoPage& page = bench.Page();
    page.OnActivate(CVVideoCompressPart::kModuleId, 0);  // timer 38 on the main window
    page.LoadFiles(paths);
    page.UpdateListUi();
    if (page.GetAdapter()->getCount() != clipCount) return Fail("the clips were not listed");
    bench.Main()->UpdateLayout();

    const Clock::time_point start = Clock::now();
    SOUI::SWindow* button = page.FindChildByName(L"btn_convert");
    if (button == nullptr) return Fail("no start button");
    SOUI::EventCmd click(button);
    button->FireEvent(click);
    {
        testing_support::LoopWatchdog watchdog(1800);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (watchdog.Fired() || !reportAt) return Fail("no report within half an hour");
    }
    int succeeded = 0;
    for (const auto& row : page.GetAdapter()->rows.Snapshot()) succeeded += row->result.load() == VideoResultSucceeded;
    std::printf("batch: %d of %d rows succeeded in %.3f s\n", succeeded, clipCount,
                std::chrono::duration<double>(*reportAt - start).count());
    std::printf("%-22s %6s %10s %10s %10s %10s %10s\n", "UI-thread handler", "count", "median ms", "longest ms",
                "cpu median", "cpu longest", "frame ms");
    Report("timer 38 tick", g_ticks);
    Report("1045 for one row", g_finished);
    return succeeded == clipCount ? 0 : 2;
}
