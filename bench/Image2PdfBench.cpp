// BENCHMARK (not a test; ctest does not run it): images into one PDF.
//
// Generated photos (JPEG) and drawings (PNG) merged into one PDF by an image-to-PDF mission in
// one-PDF mode (each image re-encoded through the image library, then the assembly script on
// Debian's interpreter), beside the img2pdf command of the same python module over the source
// files themselves: the best of the repeats and the time ratio.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target image_to_pdf_bench
//   build/bench/image_to_pdf_bench [images, default 20] [repeats, default 3]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CImage2PDFItem.h"
#include "CImage2PDFMission.h"
#include "CImage2PDFOutParam.h"
#include "ChildProgram.h"
#include "ConvertRowList.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPython = "/usr/bin/python3";

double Best(int repeats, const std::function<bool()>& run) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

bool Ours(const ConvertRowList<CImage2PDFItem>& rows, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    CImage2PDFOutParam settings;
    settings.outputdir = FromUtf8(out.string()) + L"/";
    settings.outputType = 1;
    settings.isoutputsinglepdf = 1;
    settings.itemList = &rows;
    const auto first = rows.At(0);
    CImage2PDFMission mission(first, settings, PythonRuntimePaths{FromUtf8(kPython), FromUtf8(PELLORA_PYS_DIR)});
    mission.Run();
    return first->stage.load() == StageDone;
}

bool Theirs(const std::vector<fs::path>& images, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {kPython, "-m", "img2pdf"};
    for (const fs::path& image : images) args.push_back(image.string());
    args.push_back("-o");
    args.push_back((out / "merged.pdf").string());
    return testing_support::RunProgram(args) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/image2pdf-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    // The data folder (its "temp" holds the prepared copies) is the bench's own.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "data" / "ZoVIRAzovezidEr");

    std::vector<fs::path> images;
    ConvertRowList<CImage2PDFItem> rows;
    for (int i = 0; i < count; ++i) {
        const bool photo = i % 2 == 0;
        const fs::path image = dir / "in" / ((photo ? "photo" : "drawing") + std::to_string(i) + (photo ? ".jpg" : ".png"));
        fs::create_directories(image.parent_path());
        const std::vector<std::string> make =
            photo ? std::vector<std::string>{"convert", "-size", "1600x1200", "plasma:", "-quality", "90", image.string()}
                  : std::vector<std::string>{"convert", "-size", "1200x900", "xc:white", "-fill", "navy", "-draw",
                                             "circle 600,450 600,100", image.string()};
        if (testing_support::RunProgram(make) != 0) {
            std::fprintf(stderr, "could not make %s\n", image.c_str());
            return 1;
        }
        images.push_back(image);
        rows.Add(FromUtf8(image.string()));
    }

    const double ours = Best(repeats, [&] { return Ours(rows, dir / "ours"); });
    const double theirs = Best(repeats, [&] { return Theirs(images, dir / "theirs"); });
    if (ours < 0 || theirs < 0) {
        std::fprintf(stderr, "a run failed (ours %.3f, img2pdf %.3f)\n", ours, theirs);
        fs::remove_all(dir);
        return 1;
    }
    std::printf("%d images (1600x1200 JPEG photos, 1200x900 PNG drawings) into one PDF, best of %d:\n", count, repeats);
    std::printf("  mission (re-encode + script): %.3f s\n  img2pdf command:              %.3f s\n  ratio: %.2f\n",
                ours, theirs, ours / theirs);
    fs::remove_all(dir);
    return 0;
}
