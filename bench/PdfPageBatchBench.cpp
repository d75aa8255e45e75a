// WHOLE-BATCH BENCHMARK THROUGH THE REAL PAGE (not a test; ctest does not run it).
//
// Builds the main window with the real PDF compression page on the display, in a temporary data
// folder, loads 50 generated PDFs (text, image-heavy and many-page files) through message 1334
// and the real loading dialog, picks the strongest quick level and a custom output folder, and
// presses "批量压缩" with the mouse messages the presenter makes of a click; then the same files go
// through the `gs` command with the same arguments, one after another. Rounds of both alternate
// which goes first; each round's times and ratio, the best of each and the median of the round
// ratios are printed, with the machine's load.
//
// A watched page batch comes first, outside the comparison: the program's own loop (GetMessage,
// DispatchMessage) times every handler until the summary dialog opens; those over 10 ms are
// printed with the UI thread's user and system time, its waits and its preemptions, so a handler
// that computes is told from one that was only not scheduled. A 1 ms GLib timeout of high
// priority records the longest time the thread stayed away from GLib (GTK's own dispatches
// included), and a sampler thread reports what the kernel says the thread did during such
// stalls. The rounds run the loop bare.
//
//   cmake --build build --target pdf_page_batch_bench
//   xvfb-run -a build/bench/pdf_page_batch_bench [files, default 50] [rounds, default 3]


#include <execinfo.h>
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CGhostScriptOperation.h"
#include "CPDFCompress.h"
#include "CPDFCompressMission.h"
#include "CPDFCompressPart.h"
#include "MainWindowFixture.h"
#include "PdfFixtures.h"
#include "SDisplaySetup.h"
#include "SDlgLoadingFiles.h"
#include "Utf.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The calling thread's CPU time: a gap that used little of it was waiting or not scheduled.
Clock::duration ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

struct Kind {
    const char* name;
    bool (*make)(const fs::path&);
};

// Ten kinds, each made five times for the default 50 files.
const Kind kKinds[] = {
    {"text-3p", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 3); }},
    {"text-12p", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 12); }},
    {"text-60p", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 60); }},
    {"photo-3p-800px", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 3, 800); }},
    {"photo-6p-1200px", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 6, 1200); }},
    {"photo-12p-600px", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 12, 600); }},
    {"bigimage-2p-3000px", [](const fs::path& f) { return pdf_fixtures::MakeLongPdf(f, 2, 3000); }},
    {"text-30p", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 30); }},
    {"photo-1p-2000px", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 1, 2000); }},
    {"bigimage-4p-2000px", [](const fs::path& f) { return pdf_fixtures::MakeLongPdf(f, 4, 2000); }},
};

// The UI thread's longest time away from its GLib context, sampled by a 1 ms timeout of high
// priority (it runs before the queue's own source whenever both are ready).
class StallProbe {
public:
    explicit StallProbe(GMainContext* context) : m_source(g_timeout_source_new(1)) {
        g_source_set_priority(m_source, G_PRIORITY_HIGH);
        g_source_set_callback(m_source, &StallProbe::Tick, this, nullptr);
        m_start = m_last = Clock::now();
        m_lastCpu = ThreadCpu();
        g_source_attach(m_source, context);
    }
    ~StallProbe() { Stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Ends the sampling; the time since the last call is kept apart (the handler that called
    // Stop is still running).
    void Stop() {
        if (m_source == nullptr) return;
        lastGap = Clock::now() - m_last;
        lastGapCpu = ThreadCpu() - m_lastCpu;
        g_source_destroy(m_source);
        g_source_unref(m_source);
        m_source = nullptr;
    }

    long ticks = 0;
    long gapsOverFrame = 0;  // gaps longer than 16 ms
    Clock::duration longest{};
    Clock::duration longestEndsAt{};  // from the start
    Clock::duration longestCpu{};     // the UI thread's CPU time in it
    Clock::duration lastGap{};        // from the last call to Stop
    Clock::duration lastGapCpu{};
    // Told of each gap over 16 ms (its length, the UI thread's CPU time in it, its end from the start).
    std::function<void(Clock::duration, Clock::duration, Clock::duration)> onLongGap;
    std::function<void()> onBeat;

private:
    static gboolean Tick(gpointer self) {
        auto* probe = static_cast<StallProbe*>(self);
        ++probe->ticks;
        if (probe->onBeat) probe->onBeat();
        probe->Record(Clock::now());
        return G_SOURCE_CONTINUE;
    }
    void Record(Clock::time_point now) {
        const Clock::duration gap = now - m_last;
        const Clock::duration cpu = ThreadCpu();
        const Clock::duration gapCpu = cpu - m_lastCpu;
        m_lastCpu = cpu;
        if (gap > std::chrono::milliseconds(16)) {
            ++gapsOverFrame;
            if (onLongGap) onLongGap(gap, gapCpu, now - m_start);
        }
        if (gap > longest) {
            longest = gap;
            longestCpu = gapCpu;
            longestEndsAt = now - m_start;
        }
        m_last = now;
    }

    GSource* m_source;
    Clock::time_point m_start, m_last;
    Clock::duration m_lastCpu{};
};

// While the UI thread stays away from GLib for more than 8 ms, samples what the kernel says it is
// doing every 0.5 ms: its scheduler state (R running or runnable, S sleeping, D in I/O) and, when
// blocked, the system call it waits in. A stall spent runnable is CPU contention; one in futex is
// a lock; one in poll or recvmsg is a round trip (the X server).
class StallSampler {
public:
    explicit StallSampler(pid_t uiThread)
        : m_tid(uiThread), m_dir("/proc/self/task/" + std::to_string(uiThread) + "/") {
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder before a signal handler needs it
        struct sigaction action {};
        action.sa_handler = &StallSampler::DumpStack;
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &action, nullptr);
        m_thread = std::thread([this] { Run(); });
    }
    ~StallSampler() {
        m_stop = true;
        m_thread.join();
    }
    void Beat() { m_lastBeat = NowNs(); }
    void Pause() { m_lastBeat = 0; }
    // What was seen during stalls, "state syscall" -> samples.
    std::map<std::string, long> Seen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    static long long NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    std::string Sample() const {
        std::ifstream stat(m_dir + "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
        std::ifstream sys(m_dir + "syscall");
        std::string nr;
        sys >> nr;
        std::string what(1, state);
        if (state != 'R') {
            static const std::map<std::string, const char*> kNames = {
                {"7", "poll"}, {"202", "futex"}, {"0", "read"}, {"1", "write"}, {"47", "recvmsg"},
                {"46", "sendmsg"}, {"271", "ppoll"}, {"232", "epoll_wait"}, {"35", "nanosleep"}, {"230", "clock_nanosleep"}};
            const auto name = kNames.find(nr);
            what += " " + (name != kNames.end() ? std::string(name->second) : "syscall " + nr);
        }
        return what;
    }
    void Run() {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (m_lastBeat == 0 || NowNs() - m_lastBeat < 8'000'000) continue;
            const std::string what = Sample();
            // A few stacks of each blocked kind, from the UI thread itself.
            if (what[0] == 'S' && m_stacks[what]++ < 3) syscall(SYS_tgkill, getpid(), m_tid, SIGUSR2);
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_seen[what];
        }
    }

    static void DumpStack(int) {
        void* frames[40];
        const int n = backtrace(frames, 40);
        static const char kLine[] = "---- UI thread stack during a stall\n";
        (void)!write(2, kLine, sizeof kLine - 1);
        backtrace_symbols_fd(frames, n, 2);
    }

    pid_t m_tid;
    std::map<std::string, int> m_stacks;
    std::string m_dir;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_lastBeat{0};
    std::mutex m_mutex;
    std::map<std::string, long> m_seen;
    std::thread m_thread;
};

// The shell tests' main window, its program resources, temporary data folder and modal hook,
// here with the program's real pages on the display.
class PageBench : public shell_testing::MainWindowFixture {
public:
    void TestBody() override {}
    using MainWindowFixture::App;
    using MainWindowFixture::boxes;
    using MainWindowFixture::Main;
    using MainWindowFixture::Registry;
};

uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

uintmax_t FolderBytes(const fs::path& folder, int& files) {
    uintmax_t total = 0;
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        total += entry.file_size();
    }
    return total;
}

// Removes what a batch left in `folder`.
bool EmptyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return !ec && fs::create_directories(folder, ec) && !ec;
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int Fail(const char* what) {
    std::fprintf(stderr, "pdf_page_batch_bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int fileCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (std::getenv("DISPLAY") == nullptr) return Fail("no display: run it under xvfb-run -a");
    std::setlocale(LC_ALL, "C.UTF-8");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CGhostScriptOperation::SetWorkerPath(win32::DecodeUtf8(PELLORA_GSWORKER_PATH));

    testing_support::TempDir work;
    const fs::path in = work.path() / "in";
    const fs::path pageOut = work.path() / "page-out";
    const fs::path gsOut = work.path() / "gs-out";
    fs::create_directories(in);
    fs::create_directories(pageOut);
    fs::create_directories(gsOut);

    std::printf("PDF page batch benchmark: %d generated PDFs, strongest quick level, %d rounds, files in %s\n",
                fileCount, rounds, work.path().c_str());
    std::vector<fs::path> sources;
    uintmax_t sourceBytes = 0;
    for (int i = 0; i < fileCount; ++i) {
        const Kind& kind = kKinds[i % std::size(kKinds)];
        const fs::path file = in / (std::string(kind.name) + "-" + std::to_string(i + 1) + ".pdf");
        if (!kind.make(file)) return Fail(("could not make " + file.string()).c_str());
        sources.push_back(file);
        sourceBytes += SizeOf(file);
    }
    std::printf("sources: %zu files, %ju bytes (%zu kinds:", sources.size(), sourceBytes, std::size(kKinds));
    for (const Kind& kind : kKinds) std::printf(" %s", kind.name);
    std::printf(")\n");

    const CPDFCompressMission::CompressSettings strongest = CPDFCompressMission::SettingsFor(0, 0, 0);

    // The same files through gs, one after another, into an emptied folder; seconds, or -1 when
    // a run failed.
    auto runGs = [&]() -> double {
        if (!EmptyFolder(gsOut)) return -1;
        const auto gsStart = Clock::now();
        int failed = 0;
        for (const fs::path& file : sources) {
            std::vector<std::string> args = CPDFCompress::BuildArguments(
                win32::DecodeUtf8(file.string()), win32::DecodeUtf8((gsOut / file.filename()).string()),
                strongest.level, strongest.resolution, strongest.downsample);
            args[0] = "gs";
            if (pdf_fixtures::RunProgram(args) != 0) ++failed;
        }
        const double seconds = Seconds(Clock::now() - gsStart);
        int files = 0;
        const uintmax_t bytes = FolderBytes(gsOut, files);
        std::printf("  gs:   %d of %zu runs failed, %d outputs, %ju bytes, %.3f s\n", failed, sources.size(), files,
                    bytes, seconds);
        return failed == 0 ? seconds : -1;
    };

    PageBench bench;
    if (!SOUI::SDisplaySetup::Install(bench.App())) return Fail("the display could not be set up");
    CModuleRegistry::SetFactoryForTesting(nullptr);
    CPDFCompressPart::RegisterWithShell();

    Clock::time_point clickedAt{};
    std::optional<Clock::time_point> summaryAt;
    StallProbe* probe = nullptr;
    std::unique_ptr<StallSampler> samplerOwner;
    std::wstring summaryLayout;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW& layout) {
        bench.boxes.push_back(layout.str());
        // The loading dialog runs for real; the first box after a click is that run's report.
        if (layout == L"LAYOUT:XML_LOADINGFILES" || clickedAt == Clock::time_point{} || summaryAt) {
            return layout == L"LAYOUT:XML_LOADINGFILES" ? std::optional<INT_PTR>() : std::optional<INT_PTR>(2);
        }
        summaryAt = Clock::now();
        if (probe != nullptr) probe->Stop();
        if (samplerOwner) samplerOwner->Pause();
        summaryLayout = layout.str();
        PostQuitMessage(0);
        return std::optional<INT_PTR>(2);  // not "前往导出文件夹"
    });

    SDlgMain* main = bench.Main();
    if (!testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(*main); }, 30)) {
        return Fail("the main window was not shown");
    }
    main->SwitchModule(CModuleRegistry::kPdfCompress, 0);
    testing_support::PumpUntil([] { return false; }, 1);
    auto* page = dynamic_cast<CPDFCompressPart*>(bench.Registry().parts[CModuleRegistry::kPdfCompress]);
    if (page == nullptr || bench.Registry().currentId != CModuleRegistry::kPdfCompress) {
        return Fail("the PDF page is not current");
    }

    auto paths = std::make_unique<std::vector<std::wstring>>();
    for (const fs::path& file : sources) paths->push_back(win32::DecodeUtf8(file.string()));
    const auto loadStart = Clock::now();
    PostMessageW(main->GetHwnd(), SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.release()),
                 CModuleRegistry::kPdfCompress);
    if (!testing_support::PumpUntil(
            [&] {
                return page->GetAdapter()->getCount() == fileCount && main->GetLoadingDialog() == nullptr &&
                       std::count(bench.boxes.begin(), bench.boxes.end(), L"LAYOUT:XML_LOADINGFILES") == 1;
            },
            120)) {
        return Fail("the files were not loaded");
    }
    std::printf("loaded %d rows through 1334 and the loading dialog in %.3f s\n", page->GetAdapter()->getCount(),
                Seconds(Clock::now() - loadStart));

    // The strongest quick level ("高") and the custom folder, as the combos would set them.
    CPDFOutParam& settings = page->GetController().settings;
    settings.model = 0;
    settings.level = 0;
    settings.outputdir = win32::DecodeUtf8(pageOut.string()) + L"/";
    settings.outputType = 1;
    if (auto* level = page->FindChildComboBoxEx(L"cbxPDFCompressLevel"); level != nullptr) {
        level->SetCurSel(0);
    }
    page->outputMode = CPageOutputFolder::kItemCustom;
    if (auto* outdir = page->FindChildComboBoxEx(L"cbx_outdir"); outdir != nullptr) {
        outdir->SetCurSel(CPageOutputFolder::kItemCustom);
    }
    page->OnOutputSettingChanged(false);
    testing_support::PumpUntil([] { return false; }, 1);

    SOUI::SWindow* start = page->FindChildByName(L"btnPDFConvert");
    if (start == nullptr) return Fail("no start button");
    main->UpdateLayout();
    const SOUI::CRect button = start->GetWindowRect();
    const LPARAM point = MAKELPARAM(button.CenterPoint().x, button.CenterPoint().y);

    // One batch through the page into an emptied folder: the press as the presenter turns GDK's
    // pointer events into it (the kit hit-tests the point and clicks the button), then the
    // program's own loop until the report opens. With `watch`, the UI thread's stalls and every
    // long handler are recorded and printed. Seconds, or -1 on a failure.
    auto runPage = [&](bool watch) -> double {
        if (!EmptyFolder(pageOut)) return -1;
        std::unique_ptr<StallProbe> probeOwner;
        Clock::duration longestDispatch{}, longestDispatchCpu{};
        UINT longestDispatchMessage = 0;
        std::string longestDispatchUsage;
        if (watch) {
            probeOwner = std::make_unique<StallProbe>(g_main_context_default());
            probe = probeOwner.get();
            samplerOwner = std::make_unique<StallSampler>(static_cast<pid_t>(syscall(SYS_gettid)));
            probe->onBeat = [sampler = samplerOwner.get()] { sampler->Beat(); };
            // Where in the batch each long gap fell: the rows that have ended by then.
            probe->onLongGap = [page](Clock::duration gap, Clock::duration cpu, Clock::duration at) {
                int ended = 0;
                for (const auto& item : page->GetAdapter()->rows.Snapshot()) ended += item->stage >= StageDone ? 1 : 0;
                std::printf("  gap of %.1f ms (UI thread CPU %.1f ms) ending %.3f s after the click, %d rows ended\n",
                            std::chrono::duration<double, std::milli>(gap).count(),
                            std::chrono::duration<double, std::milli>(cpu).count(), Seconds(at), ended);
            };
        }
        summaryAt.reset();
        clickedAt = Clock::now();
        PostMessageW(main->GetHwnd(), WM_MOUSEMOVE, 0, point);
        PostMessageW(main->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(main->GetHwnd(), WM_LBUTTONUP, 0, point);
        // The program's own loop, timing each dispatched message: its handler's time is what a
        // user waits for. The report dialog's hook ends the loop.
        bool ended = false;
        {
            testing_support::LoopWatchdog watchdog(1800);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0)) {
                if (!watch) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                    continue;
                }
                const auto begin = Clock::now();
                const auto beginCpu = ThreadCpu();
                rusage before{}, after{};
                getrusage(RUSAGE_THREAD, &before);
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
                const auto spent = Clock::now() - begin;
                auto us = [](const timeval& a, const timeval& b) {
                    return (b.tv_sec - a.tv_sec) * 1000000L + (b.tv_usec - a.tv_usec);
                };
                if (spent > std::chrono::milliseconds(10)) {
                    getrusage(RUSAGE_THREAD, &after);
                    std::printf("  handler of message 0x%x (wParam %lx, lParam %lx) took %.1f ms at %.3f s: user %ld us, "
                                "system %ld us, %ld waits, %ld preemptions\n",
                                msg.message, static_cast<unsigned long>(msg.wParam), static_cast<unsigned long>(msg.lParam),
                                std::chrono::duration<double, std::milli>(spent).count(), Seconds(begin - clickedAt),
                                us(before.ru_utime, after.ru_utime), us(before.ru_stime, after.ru_stime),
                                after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw);
                }
                // The handler that opens the report is timed apart: the batch has ended in it.
                if (spent > longestDispatch && !summaryAt.has_value()) {
                    getrusage(RUSAGE_THREAD, &after);
                    longestDispatch = spent;
                    longestDispatchCpu = ThreadCpu() - beginCpu;
                    longestDispatchMessage = msg.message;
                    char line[200];
                    std::snprintf(line, sizeof line, "user %ld us, system %ld us, %ld minor faults, %ld waits, %ld preemptions",
                                  us(before.ru_utime, after.ru_utime), us(before.ru_stime, after.ru_stime),
                                  after.ru_minflt - before.ru_minflt, after.ru_nvcsw - before.ru_nvcsw,
                                  after.ru_nivcsw - before.ru_nivcsw);
                    longestDispatchUsage = line;
                }
            }
            ended = summaryAt.has_value() && !watchdog.Fired();
        }
        if (probe != nullptr) probe->Stop();
        if (samplerOwner) samplerOwner->Pause();
        int succeeded = 0, rows = 0;
        for (const auto& item : page->GetAdapter()->rows.Snapshot()) {
            ++rows;
            if (item->result == ResultSucceeded) ++succeeded;
            if (!ended) {
                std::fprintf(stderr, "row stage %d mission %d result %d\n", item->stage.load(), item->missionState.load(),
                             item->result.load());
            }
        }
        if (!ended) {
            Fail("no summary within half an hour");
            return -1;
        }
        const double seconds = Seconds(*summaryAt - clickedAt);
        int files = 0;
        const uintmax_t bytes = FolderBytes(pageOut, files);
        std::printf("  page: %d of %d rows succeeded, %d outputs, %ju bytes; summary %ls after %.3f s\n", succeeded, rows,
                    files, bytes, summaryLayout.c_str(), seconds);
        if (watch) {
            std::printf("  UI thread during the batch: %ld probe calls; longest gap %.1f ms (UI thread CPU %.1f ms, ended "
                        "%.3f s after the click); %ld gaps over 16 ms\n",
                        probeOwner->ticks, std::chrono::duration<double, std::milli>(probeOwner->longest).count(),
                        std::chrono::duration<double, std::milli>(probeOwner->longestCpu).count(),
                        Seconds(probeOwner->longestEndsAt), probeOwner->gapsOverFrame);
            std::printf("  longest single message handler during the batch: %.1f ms (UI thread CPU %.1f ms), message 0x%x\n",
                        std::chrono::duration<double, std::milli>(longestDispatch).count(),
                        std::chrono::duration<double, std::milli>(longestDispatchCpu).count(), longestDispatchMessage);
            std::printf("    in it: %s\n", longestDispatchUsage.c_str());
            std::printf("  the UI thread during stalls over 8 ms, in 0.5 ms samples:");
            for (const auto& [what, count] : samplerOwner->Seen()) std::printf(" [%s] %ld", what.c_str(), count);
            std::printf("\n");
            std::printf("  the handler that ends the run had spent %.1f ms (CPU %.1f ms) when the report dialog opened\n",
                        std::chrono::duration<double, std::milli>(probeOwner->lastGap).count(),
                        std::chrono::duration<double, std::milli>(probeOwner->lastGapCpu).count());
            std::printf("  (a 1 ms GLib timeout of high priority on the UI thread's context runs only between two "
                        "dispatches: the longest gap bounds the longest message handler or timer tick from above)\n");
            probe = nullptr;
            probeOwner.reset();
            samplerOwner.reset();
        }
        // The worker's last 1045 and the run's end are handled before the next start.
        testing_support::PumpUntil([&] { return page->GetController().manager.runningWorkers.load() == 0; }, 60);
        testing_support::PumpUntil([] { return false; }, 1);
        return succeeded == fileCount ? seconds : -1;
    };

    // First a watched page batch: the probes wake the UI thread every millisecond and slow a
    // loaded machine, so it stays out of the comparison. Then rounds alternate which batch goes
    // first, so neither always meets the other's leftovers (warm caches, a load that came or went).
    std::printf("watched page batch, load %s\n", LoadAverage().c_str());
    if (runPage(true) < 0) return 2;
    std::vector<double> pageTimes, gsTimes;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d of %d (%s first), load %s\n", round, rounds, round % 2 == 1 ? "page" : "gs",
                    LoadAverage().c_str());
        double pageSeconds = -1, gsSeconds = -1;
        if (round % 2 == 0) gsSeconds = runGs();
        pageSeconds = runPage(false);
        if (round % 2 == 1) gsSeconds = runGs();
        if (pageSeconds < 0 || gsSeconds < 0) return 2;
        pageTimes.push_back(pageSeconds);
        gsTimes.push_back(gsSeconds);
    }
    std::printf("load after the rounds: %s\n", LoadAverage().c_str());
    std::printf("%-28s %10s %10s %7s\n", "whole batch", "page s", "gs s", "ratio");
    for (size_t i = 0; i < pageTimes.size(); ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "round %zu", i + 1);
        std::printf("%-28s %10.3f %10.3f %7.3f\n", name, pageTimes[i], gsTimes[i], pageTimes[i] / gsTimes[i]);
    }
    const double bestPage = *std::min_element(pageTimes.begin(), pageTimes.end());
    const double bestGs = *std::min_element(gsTimes.begin(), gsTimes.end());
    std::printf("%-28s %10.3f %10.3f %7.3f\n", "best of the rounds", bestPage, bestGs, bestPage / bestGs);
    // A load that changes during a round moves both of its batches less than it moves the best.
    std::vector<double> ratios;
    for (size_t i = 0; i < pageTimes.size(); ++i) ratios.push_back(pageTimes[i] / gsTimes[i]);
    std::sort(ratios.begin(), ratios.end());
    const size_t middle = ratios.size() / 2;
    const double median = ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
    std::printf("%-28s %10s %10s %7.3f\n", "median of the round ratios", "", "", median);
    return 0;
}
