// RESIDENT MEMORY OVER THREE BATCHES OF EACH FEATURE PAGE (not a test; ctest does not run it).
//
// Each page runs in a process of its own: the real page on the display, in a temporary data
// folder, lists its generated files; then three batches run through the program's own loop
// (GetMessage, DispatchMessage) until the report opens, which is answered at once. The process's
// resident size (VmRSS) is read before the first batch and after each one, once the loop has no
// message left; figures are MiB.
//
//   cmake --build build --target batch_memory_bench
//   xvfb-run -a build/bench/batch_memory_bench [pdf|image|video|pdf2image|image2pdf]   (all without)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CGhostScriptOperation.h"
#include "CImage2PDFPart.h"
#include "CPDF2ImagePart.h"
#include "CPDFCompressPart.h"
#include "CVVideoCompressPart.h"
#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "ProgramAllocator.h"
#include "SDisplaySetup.h"
#include "SEvents.h"
#include "SPartMoudleImageController.h"
#include "TextConvert.h"
#include "MediaInfoProber.h"
#include "Utf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 3;

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "batch_memory_bench: %s\n", what.c_str());
    return 1;
}

// The page's three batches over `sources`, started by its button `startButton`.
template <class Part>
int RunBatches(const char* name, const wchar_t* startButton, const std::vector<fs::path>& sources) {
    struct Bench : shell_testing::PageFixture<Part> {
        void TestBody() override {}
        using shell_testing::PageFixture<Part>::App;
        using shell_testing::PageFixture<Part>::Main;
        using shell_testing::PageFixture<Part>::Page;
    } bench;
    if (!SOUI::SDisplaySetup::Install(bench.App())) return Fail("the display could not be set up");
    bool reported = false;
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) {
        reported = true;
        PostQuitMessage(0);
        return std::optional<INT_PTR>(2);
    });
    Part& page = bench.Page();
    page.OnActivate(Part::kModuleId, 0);
    std::vector<std::wstring> paths;
    for (const fs::path& source : sources) paths.push_back(FromUtf8(source.string()));
    page.LoadFiles(paths);
    page.UpdateListUi();
    bench.Main()->UpdateLayout();
    SOUI::SWindow* button = page.FindChildByName(startButton);
    if (button == nullptr) return Fail(std::string(name) + ": no start button");

    std::printf("%-10s %3zu files  before %7.1f", name, sources.size(), ResidentMiB());
    for (int batch = 0; batch < kBatches; ++batch) {
        reported = false;
        SOUI::EventCmd click(button);
        button->FireEvent(click);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!reported) return Fail(std::string(name) + ": a batch ended without its report");
        win32::PumpPending();
        std::printf("  after %d: %7.1f", batch + 1, ResidentMiB());
    }
    std::printf("  MiB\n");
    return 0;
}

std::vector<fs::path> Make(const fs::path& folder, int count, const char* extension,
                           const std::function<bool(const fs::path&, int)>& make) {
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + extension);
        if (!make(file, i)) return {};
        files.push_back(file);
    }
    return files;
}

// A user's kind of files: photos of 4000x3000, 1080p clips with grain, a long manual. The manual
// is Debian's valgrind manual (397 pages of text and figures) when installed.
constexpr const char* kManual = "/usr/share/doc/valgrind/valgrind_manual.pdf.gz";

bool MakePhoto(const fs::path& file, int i) {
    return testing_support::MakeImage({"-size", "4000x3000", "-seed", std::to_string(i + 1), "plasma:fractal",
                                       "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "92"},
                                      file);
}

bool MakeHdClip(const fs::path& file, int i) {
    // Grain in every frame, as a camera's, so the encoder works as on a user's clip.
    return media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10",
                                      "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 110 * i) + ":duration=10",
                                      "-vf", "noise=alls=10:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M",
                                      "-maxrate", "16M", "-bufsize", "16M", "-threads", "3", "-pix_fmt", "yuv420p",
                                      "-c:a", "aac", "-shortest", file.string()});
}

bool CopyManual(const fs::path& file, int) {
    return std::system(("/usr/bin/gzip -dc '" + std::string(kManual) + "' > '" + file.string() + "'").c_str()) == 0 &&
           fs::file_size(file) > 0;
}

int RunPage(const std::string& page, const fs::path& work) {
    if (page == "pdf") {
        const auto files = Make(work, 3, ".pdf", CopyManual);
        return files.empty() ? Fail("no manual") : RunBatches<CPDFCompressPart>("pdf", L"btnPDFConvert", files);
    }
    if (page == "image") {
        const auto files = Make(work, 6, ".jpg", MakePhoto);
        return files.empty() ? Fail("no images") : RunBatches<SPartMoudleImageController>("image", L"btn_img_convert", files);
    }
    if (page == "video") {
        const auto files = Make(work, 3, ".mp4", MakeHdClip);
        return files.empty() ? Fail("no clips") : RunBatches<CVVideoCompressPart>("video", L"btn_convert", files);
    }
    if (page == "pdf2image") {
        const auto files = Make(work, 1, ".pdf", CopyManual);
        return files.empty() ? Fail("no manual") : RunBatches<CPDF2ImagePart>("pdf2image", L"btnConvert", files);
    }
    if (page == "image2pdf") {
        const auto files = Make(work, 6, ".jpg", MakePhoto);
        return files.empty() ? Fail("no images") : RunBatches<CImage2PDFPart>("image2pdf", L"btnConvert", files);
    }
    return Fail("unknown page " + page);
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    if (std::getenv("DISPLAY") == nullptr) return Fail("no display: run it under xvfb-run -a");
    std::setlocale(LC_ALL, "C.UTF-8");
    // MediaInfo is asked through the built prober: the benchmark is not in the program's folder.
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        // Every page in a process of its own: one page's memory does not count for the next.
        int failures = 0;
        for (const char* page : {"pdf", "image", "video", "pdf2image", "image2pdf"}) {
            char* args[] = {argv[0], const_cast<char*>(page), nullptr};
            pid_t pid = 0;
            int status = 0;
            if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0 ||
                waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    CGhostScriptOperation::SetWorkerPath(FromUtf8(PELLORA_GSWORKER_PATH));
    // The scripts of images to PDF are looked for in the current folder after the program's.
    if (chdir(fs::path(PELLORA_PROGRAM).parent_path().c_str()) != 0) return Fail("no program folder");
    testing_support::TempDir work;
    return RunPage(argv[1], work.path());
}
