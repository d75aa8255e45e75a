// A UI thread's loop under a send storm: eight threads send to its window without pause while
// another thread posts to it every few milliseconds and a 10 ms timer runs on it. Prints the
// longest delay of a posted message (post to dispatch) and of the timer (the longest gap
// between two ticks, less the period), and how many sends were served. Each send handler
// works 20 us, so the senders are back before the queue is empty.
// Run: build/bench/send_storm_bench [seconds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kWork = WM_USER + 1;   // sent by the storm
constexpr UINT kPing = WM_USER + 2;   // posted; lParam is the post time in microseconds
constexpr UINT kStop = WM_USER + 3;   // posted when the run is over
constexpr int kSenders = 8;
constexpr UINT kTimerMs = 10;
constexpr int kPingEveryMs = 5;
constexpr long long kSendWorkUs = 20;  // what a send handler does, e.g. update a row

long long MicrosNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Stats {
    long long sends = 0;
    long long pings = 0;
    long long longestPingUs = 0;
    long long ticks = 0;
    long long lastTickUs = 0;
    long long longestGapUs = 0;
    bool stop = false;
};

Stats* g_stats = nullptr;

LRESULT Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Stats& s = *g_stats;
    switch (msg) {
    case kWork: {
        ++s.sends;
        const long long until = MicrosNow() + kSendWorkUs;
        while (MicrosNow() < until) {
        }
        return static_cast<LRESULT>(wParam + 1);
    }
    case kPing:
        ++s.pings;
        s.longestPingUs = std::max(s.longestPingUs, MicrosNow() - static_cast<long long>(lParam));
        return 0;
    case WM_TIMER: {
        const long long now = MicrosNow();
        if (s.ticks > 0) s.longestGapUs = std::max(s.longestGapUs, now - s.lastTickUs);
        s.lastTickUs = now;
        ++s.ticks;
        return 0;
    }
    case kStop:
        s.stop = true;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Stats stats;
    g_stats = &stats;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Procedure;
    wc.lpszClassName = L"SendStormBench";
    RegisterClassExW(&wc);
    const HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    SetTimer(hwnd, 1, kTimerMs, nullptr);

    std::atomic<bool> running{true};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
        threads.emplace_back([&, i] {
            while (running.load(std::memory_order_relaxed)) SendMessageW(hwnd, kWork, static_cast<WPARAM>(i), 0);
            ++finished;
        });
    }
    // Posts and the end of the run come from a thread of their own: the UI thread may be stuck.
    threads.emplace_back([&] {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            PostMessageW(hwnd, kPing, 0, static_cast<LPARAM>(MicrosNow()));
            std::this_thread::sleep_for(std::chrono::milliseconds(kPingEveryMs));
        }
        running = false;
        PostMessageW(hwnd, kStop, 0, 0);
        ++finished;
    });

    MSG msg{};
    while (!stats.stop && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    // The senders may still be waiting for an answer: serve them while they finish.
    win32::WaitServingSentMessages([&] { return finished.load() == kSenders + 1; });
    for (auto& t : threads) t.join();
    KillTimer(hwnd, 1);
    DestroyWindow(hwnd);

    const double longestTimerDelayMs = stats.ticks > 1 ? (stats.longestGapUs / 1000.0) - kTimerMs : -1;
    std::printf("senders: %d, run: %d s, sends served: %lld\n", kSenders, seconds, stats.sends);
    std::printf("posted message: %lld delivered, longest delay %.2f ms\n", stats.pings, stats.longestPingUs / 1000.0);
    std::printf("10 ms timer: %lld ticks (%d on schedule), longest gap %.2f ms, longest delay %.2f ms\n",
                stats.ticks, seconds * 1000 / static_cast<int>(kTimerMs), stats.longestGapUs / 1000.0,
                longestTimerDelayMs);
    std::printf("goal: both delays under one frame (16 ms)\n");
    return 0;
}
