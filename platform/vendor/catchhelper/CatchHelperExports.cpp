// The crash-dump library: catches the fatal signals on an alternate stack, calls the registered
// observer once and lets the signal end the process as it would have without us.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "COfflineSettings.h"
#include "catchhelper.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<CDumpCatchObserverBase*> g_observer{nullptr};
// Set by the first crashing thread; every later one waits for the process to end.
std::atomic<bool> g_crashing{false};
alignas(16) char g_altStack[kAltStackSize];

// "signal <n> (<name>)" without allocating.
void DescribeSignal(int sig, char* out, size_t size) {
    const char* name = "UNKNOWN";
    switch (sig) {
    case SIGSEGV: name = "SIGSEGV"; break;
    case SIGBUS: name = "SIGBUS"; break;
    case SIGFPE: name = "SIGFPE"; break;
    case SIGILL: name = "SIGILL"; break;
    case SIGABRT: name = "SIGABRT"; break;
    default: break;
    }
    char digits[12];
    int n = 0;
    unsigned value = static_cast<unsigned>(sig);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 11);
    size_t at = 0;
    auto put = [&](char c) {
        if (at + 1 < size) out[at++] = c;
    };
    for (const char* p = "signal "; *p != '\0'; ++p) put(*p);
    while (n > 0) put(digits[--n]);
    put(' ');
    put('(');
    for (const char* p = name; *p != '\0'; ++p) put(*p);
    put(')');
    out[at] = '\0';
}

void OnCrash(int sig, siginfo_t* info, void* /*context*/) {
    if (g_crashing.exchange(true)) {
        // Another thread is reporting; it ends the process.
        for (;;) pause();
    }
    CDumpCatchObserverBase* observer = g_observer.load();
    if (observer != nullptr) {
        CrashExceptionRecord record;
        record.code = static_cast<uint32_t>(sig);
        record.flags = info != nullptr ? static_cast<uint32_t>(info->si_code) : 0;
        record.address = info != nullptr ? info->si_addr : nullptr;
        char text[64];
        DescribeSignal(sig, text, sizeof(text));
        observer->UploadReport(info != nullptr ? &record : nullptr, text);
    }
    // The signal's own end: the default action, a core dump where the system keeps one.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void InstallHandlers() {
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

class CDumpCatchMgr : public IBLLDumpCatchMgr {
public:
    bool RegisterObserver(CDumpCatchObserverBase* observer) override {
        offline_services::Trace("catchhelper", "RegisterObserver");
        if (observer == nullptr) return false;
        g_observer.store(observer);
        if (!m_installed) InstallHandlers();
        m_installed = true;
        return true;
    }

private:
    bool m_installed = false;
};

class CDumpCatchMgrExport : public IBLLDumpCatchMgrExport {
public:
    IBLLDumpCatchMgr* GetManager() override { return &m_manager; }

private:
    CDumpCatchMgr m_manager;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IBLLDumpCatchMgrExport* getBLLDumpCatchMgrExportInterface() {
    static CDumpCatchMgrExport exported;
    return &exported;
}
