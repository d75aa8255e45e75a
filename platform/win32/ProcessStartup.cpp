/*
 * Raises the process's open-file limit through getrlimit and setrlimit, counts OLE and Winsock
 * start-ups in two atomics, and stores the command-line arguments as wide strings. Each start-up
 * call adds one to its count and each clean-up takes one off, stopping at zero. The argument list
 * sits behind one mutex and readers get a copy.
 */
#include "ProcessStartup.h"

#include <sys/resource.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "Utf.h"
#include "WinUser.h"

namespace {

std::atomic<int> g_oleCount{0};
std::atomic<int> g_wsaCount{0};

std::mutex& ArgsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::wstring>& Args() {
    static std::vector<std::wstring> args;
    return args;
}

}  // namespace

int _setmaxstdio(int count) {
    rlimit limit{};
    if (count <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    rlim_t wanted = static_cast<rlim_t>(count);
    // With a hard limit of 4096, a request for 8192 becomes 4096.
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
    // A soft limit that is already higher stays: this only ever raises it.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
        return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX ? INT_MAX : static_cast<int>(limit.rlim_cur);
    }
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    return static_cast<int>(wanted);
}

HRESULT OleInitialize(LPVOID /*reserved*/) {
    ++g_oleCount;
    return S_OK;
}

void OleUninitialize() {
    int n = g_oleCount.load();
    // A failed exchange reloads n, so the count is tested afresh and a surplus call cannot take it
    // below zero.
    while (n > 0 && !g_oleCount.compare_exchange_weak(n, n - 1)) {
    }
}

int OleInitializeCount() { return g_oleCount.load(); }

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (data != nullptr) {
        data->wVersion = versionRequested;
        data->wHighVersion = MAKEWORD(2, 2);
    }
    ++g_wsaCount;
    return 0;
}

int WSACleanup() {
    int n = g_wsaCount.load();
    while (n > 0) {
        if (g_wsaCount.compare_exchange_weak(n, n - 1)) return 0;
    }
    return -1;
}

int WSAStartupCount() { return g_wsaCount.load(); }

namespace win32 {

void SetProcessArguments(int argc, const char* const* argv) {
    std::vector<std::wstring> args;
    // Starts at 1 to skip the program path. Decoding happens before the lock, which then covers
    // only the swap.
    for (int i = 1; i < argc && argv != nullptr; ++i) args.push_back(DecodeUtf8(argv[i] != nullptr ? argv[i] : ""));
    std::lock_guard<std::mutex> lock(ArgsMutex());
    Args() = std::move(args);
}

std::vector<std::wstring> GetProcessArguments() {
    std::lock_guard<std::mutex> lock(ArgsMutex());
    return Args();
}

}  // namespace win32
