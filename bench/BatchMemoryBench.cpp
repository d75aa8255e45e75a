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
#include <string>
#include <vector>

#include "CGhostScriptOperation.h"
#include "CImage2PDFPart.h"
#include "CPDF2ImagePart.h"
#include "CPDFCompressPart.h"
#include "CVVideoCompressPart.h"
#include "ImageFixtures.h"
#include "PageFixture.h"
#include "PdfFixtures.h"
#include "SDisplaySetup.h"
#include "SEvents.h"
#include "SPartMoudleImageController.h"
#include "TextConvert.h"
#include "VideoTestSupport.h"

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

int RunPage(const std::string& page, const fs::path& work) {
    using testing_support::MakeImage;
    if (page == "pdf") {
        const auto files = Make(work, 12, ".pdf", [](const fs::path& f, int) { return pdf_fixtures::MakePhotoPdf(f, 2, 1200); });
        return files.empty() ? Fail("no PDFs") : RunBatches<CPDFCompressPart>("pdf", L"btnPDFConvert", files);
    }
    if (page == "image") {
        const auto files = Make(work, 12, ".jpg", [](const fs::path& f, int) {
            return MakeImage({"-size", "3000x2000", "plasma:"}, f);
        });
        return files.empty() ? Fail("no images") : RunBatches<SPartMoudleImageController>("image", L"btn_img_convert", files);
    }
    if (page == "video") {
        const auto files = Make(work, 6, ".mp4", [](const fs::path& f, int i) {
            return !video_test::CopyClip(i % 2 == 0 ? "h264-30.mp4" : "h264-15.mp4", f).empty();
        });
        return files.empty() ? Fail("no clips") : RunBatches<CVVideoCompressPart>("video", L"btn_convert", files);
    }
    if (page == "pdf2image") {
        const auto files = Make(work, 6, ".pdf", [](const fs::path& f, int) { return pdf_fixtures::MakePhotoPdf(f, 3, 1200); });
        return files.empty() ? Fail("no PDFs") : RunBatches<CPDF2ImagePart>("pdf2image", L"btnConvert", files);
    }
    if (page == "image2pdf") {
        const auto files = Make(work, 12, ".jpg", [](const fs::path& f, int) {
            return MakeImage({"-size", "2000x1500", "plasma:"}, f);
        });
        return files.empty() ? Fail("no images") : RunBatches<CImage2PDFPart>("image2pdf", L"btnConvert", files);
    }
    return Fail("unknown page " + page);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) return Fail("no display: run it under xvfb-run -a");
    std::setlocale(LC_ALL, "C.UTF-8");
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
