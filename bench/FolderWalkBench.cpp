// Expanding a big dropped folder as the loading dialog does (ExpandNamedPaths: the walk and the
// source checks) beside `find FOLDER -type f`, on a generated tree or on a folder named on the
// command line. Prints the median wall time of each over the repeats and their ratio.
// Run: build/bench/folder_walk_bench [files] [repeats] [folder]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "DroppedPaths.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `files` empty files, 100 to a folder, 20 folders to a parent: a photo library's shape.
void MakeTree(const fs::path& root, int files) {
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("year" + std::to_string(i / 2000)) / ("day" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fs::path root = argc > 3 ? fs::path(argv[3]) : fs::path();
    fs::path made;
    if (root.empty()) {
        made = fs::temp_directory_path() / ("pellora-folder-walk-" + std::to_string(getpid()));
        MakeTree(made, files);
        root = made;
    }
    const std::vector<std::wstring> names = {win32::PathFromNative(root.string())};
    std::vector<double> ours;
    std::vector<double> find;
    size_t found = 0;
    // The first round warms the caches for both.
    for (int r = 0; r <= repeats; ++r) {
        std::vector<std::wstring> paths;
        FailureMap refused;
        const Clock::time_point start = Clock::now();
        ExpandNamedPaths(names, paths, refused);
        const Clock::time_point walked = Clock::now();
        const bench::ChildRun listed = bench::RunChild({"/usr/bin/find", root.string(), "-type", "f"}, true);
        const Clock::time_point ended = Clock::now();
        if (!listed.Succeeded()) std::fprintf(stderr, "find failed\n");
        found = paths.size();
        if (r == 0) continue;
        ours.push_back(Milliseconds(walked - start));
        find.push_back(Milliseconds(ended - walked));
    }
    std::printf("folder walk: %zu files, median of %d: ours %.1f ms, find %.1f ms, ratio %.2f\n", found, repeats,
                Median(ours), Median(find), Median(ours) / Median(find));
    if (!made.empty()) fs::remove_all(made);
    return 0;
}
