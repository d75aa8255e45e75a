// How soon a stop takes effect on the image page: five large JPEGs (12000x9000 unless a side is
// given) are converted by CImgTaskManager with four workers, as the page runs them, in each mode,
// and every conversion is cancelled at a chosen moment: once the rows show progress (decoding),
// and once a row has reached its save phase (encoding, or the target-size search). Prints how
// long the cancel call took, how long until the hidden outputs were gone (the tasks have
// reported), how long until no task was left (their pixel caches freed), and the processor time
// spent meanwhile.
// Run: build/bench/img_cancel_bench [side]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgConvert.h"
#include "ProgramAllocator.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

size_t FilesIn(const fs::path& folder) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

struct Moment {
    const char* name;
    int progress;  // cancel once a row's progress reaches this
};

void CancelAt(const std::vector<fs::path>& sources, const char* modeName, const ImgConvertParam& mode,
              const Moment& moment, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    CImgTaskManager manager(8);  // four workers
    ImgConvertParam param = mode;
    param.outputDir = SStringW(FromUtf8(out.string()));
    std::vector<CiImageItem> items;
    for (const fs::path& source : sources) {
        CiImageItem item;
        item.path = SStringW(FromUtf8(source.string()));
        items.push_back(item);
        manager.CreateConvertTask(item, param, nullptr);
    }
    auto reached = [&] {
        return std::any_of(items.begin(), items.end(), [&](const CiImageItem& i) { return i.progress->load() >= moment.progress; });
    };
    while (!reached() && manager.HasAnyConversion()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!manager.HasAnyConversion()) {
        std::printf("%-14s %-10s ended before the cancel\n", modeName, moment.name);
        return;
    }
    const double cpuBefore = CpuSeconds();
    const Clock::time_point start = Clock::now();
    manager.CancelAllConversions();
    const Clock::time_point returned = Clock::now();
    // The hidden outputs go when each task reports; the task leaves the pool once its converter
    // and pixel cache are freed.
    Clock::time_point ended{};
    Clock::time_point cleared{};
    while (ended == Clock::time_point{} || cleared == Clock::time_point{}) {
        if (cleared == Clock::time_point{} && FilesIn(out) == 0) cleared = Clock::now();
        if (ended == Clock::time_point{} && !manager.HasAnyConversion()) ended = Clock::now();
        if (Clock::now() - start > std::chrono::seconds(60)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("%-14s %-10s %10.2f %12.1f %10.1f %9.2f %5zu\n", modeName, moment.name, Milliseconds(returned - start),
                Milliseconds(cleared - start), Milliseconds(ended - start), CpuSeconds() - cpuBefore, FilesIn(out));
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    const int side = argc > 1 ? std::max(64, std::atoi(argv[1])) : 12000;
    char pattern[] = "/tmp/pellora-img-cancel-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    fs::create_directories(dir / "cache");
    const fs::path first = dir / "large0.jpg";
    const std::string size = std::to_string(side) + "x" + std::to_string(side * 3 / 4) + "!";
    // A small plasma scaled up: a real plasma of that size takes minutes to make.
    if (!testing_support::MakeImage({"-size", "1200x900", "plasma:", "-resize", size, "-quality", "92"}, first)) {
        std::fprintf(stderr, "cannot make %s\n", first.c_str());
        return 1;
    }
    std::vector<fs::path> sources{first};
    for (int i = 1; i < 5; ++i) {
        sources.push_back(dir / ("large" + std::to_string(i) + ".jpg"));
        fs::copy_file(first, sources.back());
    }
    OnInitMagick("", (dir / "cache").c_str(), 0);

    ImgConvertParam base;
    base.formatName = L"JPG";
    base.quality = 35;
    base.createSubFolder = false;
    ImgConvertParam ratio = base;
    ratio.percent = 50;
    ImgConvertParam target = base;
    target.quality = 100;
    target.targetSize = 102400;
    const struct {
        const char* name;
        ImgConvertParam param;
    } modes[] = {{"quick", base}, {"ratio 50%", ratio}, {"target 100 KB", target}};
    const Moment moments[] = {{"decoding", 1}, {"saving", 86}};
    std::printf("five %dx%d JPEGs, four workers; times from the cancel\n%-14s %-10s %10s %12s %10s %9s %5s\n", side,
                side * 3 / 4, "mode", "moment", "cancel ms", "outputs ms", "ended ms", "CPU s", "left");
    for (const auto& mode : modes) {
        for (const Moment& moment : moments) CancelAt(sources, mode.name, mode.param, moment, dir / "out");
    }
    fs::remove_all(dir);
    return 0;
}
