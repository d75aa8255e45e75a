// Image compression batch: generated photos in each mode through CImgTaskManager (the pool and
// the image-conversion layer, as the page runs them) beside ImageMagick's convert with the same
// settings and thread limit, as many convert processes at once as the pool has workers.
// Prints images per second, the time ratio, and peak memory: ours beside the largest convert
// times the parallelism. Then the output bytes of one 4000x3000 photo converted alone and in a
// batch of 19 (quick mode, normal strength), and how many of five 12000x9000 JPEGs four workers
// convert, beside convert with four processes.
// Run: build/bench/img_compress_batch_bench [images] [side]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgConvert.h"
#include "TextConvert.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Mode {
    const char* name;
    ImgConvertParam param;
    std::vector<std::string> convertArgs;  // between the source and the output
};

std::vector<Mode> Modes() {
    std::vector<Mode> modes;
    ImgConvertParam base;
    base.formatName = L"JPG";
    base.quality = 35;
    base.createSubFolder = false;
    Mode quick{"quick", base, {"-quality", "35"}};
    Mode ratio{"ratio 50%", base, {"-resize", "50%", "-quality", "35"}};
    ratio.param.percent = 50;
    Mode pixel{"pixel 640x480", base, {"-resize", "640x480!", "-quality", "35"}};
    pixel.param.width = 640;
    pixel.param.height = 480;
    Mode target{"target 100 KB", base, {"-quality", "35", "-define", "jpeg:extent=102400"}};
    target.param.targetSize = 102400;
    modes.push_back(quick);
    modes.push_back(ratio);
    modes.push_back(pixel);
    modes.push_back(target);
    return modes;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// convert runs under Debian's policy, as a user's would: our library pointed this process's
// MAGICK_CONFIGURE_PATH at the program's policy, whose caps are for all workers together.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "MAGICK_CONFIGURE_PATH=", 22) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) == 0 ? pid : -1;
}

// Waits for one child; the largest peak memory of the children waited for so far.
bool WaitOne(long& largestKb) {
    int status = 0;
    rusage usage{};
    if (wait4(-1, &status, 0, &usage) <= 0) return false;
    largestKb = std::max(largestKb, usage.ru_maxrss);
    return true;
}

double RunConvert(const std::vector<fs::path>& sources, const Mode& mode, const fs::path& out, int parallel,
                  long& largestKb) {
    const auto start = Clock::now();
    int running = 0;
    for (const fs::path& source : sources) {
        if (running == parallel && WaitOne(largestKb)) --running;
        std::vector<std::string> argv{"/usr/bin/convert", source.string()};
        argv.insert(argv.end(), mode.convertArgs.begin(), mode.convertArgs.end());
        argv.push_back((out / (source.stem().string() + ".jpg")).string());
        if (Spawn(argv) > 0) ++running;
    }
    while (running > 0 && WaitOne(largestKb)) --running;
    return Seconds(Clock::now() - start);
}

size_t FolderFiles(const fs::path& folder) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
    return n;
}

// `count` photos named photo<i>.jpg: a few different ones, copied round.
std::vector<fs::path> MakePhotos(const fs::path& folder, int count, const std::string& size, int distinct) {
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int i = 0; i < count; ++i) {
        const fs::path photo = folder / ("photo" + std::to_string(i) + ".jpg");
        const bool made = i < distinct ? testing_support::MakeImage({"-size", size, "-seed", std::to_string(i + 1), "plasma:",
                                                                     "-quality", "92"}, photo)
                                       : fs::copy_file(photos[static_cast<size_t>(i % distinct)], photo);
        if (!made) return {};
        photos.push_back(photo);
    }
    return photos;
}

// Converts `sources` into a fresh `out` through a pool of `workers` (which also sizes the budgets).
double RunOursInto(const std::vector<fs::path>& sources, const Mode& mode, const fs::path& out, int workers) {
    fs::remove_all(out);
    fs::create_directories(out);
    CImgTaskManager manager(static_cast<unsigned>(workers) * 2);
    ImgConvertParam param = mode.param;
    param.outputDir = SStringW(FromUtf8(out.string()));
    const auto start = Clock::now();
    for (const fs::path& source : sources) {
        CiImageItem item;
        item.path = SStringW(FromUtf8(source.string()));
        manager.CreateConvertTask(item, param, nullptr);
    }
    while (manager.HasAnyConversion()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Seconds(Clock::now() - start);
}

// The first photo's output alone and inside a batch of 19 with the pool's workers.
void AloneAgainstBatch(const fs::path& dir, const Mode& quick, int workers) {
    const std::vector<fs::path> photos = MakePhotos(dir / "batch19", 19, "4000x3000", 4);
    if (photos.empty()) return;
    const fs::path first = dir / "batch19-out" / (photos[0].stem().string() + ".jpg");
    RunOursInto({photos[0]}, quick, first.parent_path(), workers);
    const uintmax_t alone = fs::exists(first) ? fs::file_size(first) : 0;
    RunOursInto(photos, quick, first.parent_path(), workers);
    const uintmax_t batch = fs::exists(first) ? fs::file_size(first) : 0;
    std::printf("one 4000x3000 photo, quick mode: %ju B alone, %ju B in a batch of 19 (%d workers)%s\n", alone, batch,
                workers, alone == batch && alone > 0 ? ", the same file" : "");
}

// Five 12000x9000 JPEGs with four workers, ours and convert's.
void FiveLargeImages(const fs::path& dir, const Mode& quick) {
    const fs::path folder = dir / "large";
    fs::create_directories(folder);
    const fs::path first = folder / "large0.jpg";
    // A small plasma scaled up: a real 108 MP plasma takes minutes to make.
    if (!testing_support::MakeImage({"-size", "1200x900", "plasma:", "-resize", "12000x9000!", "-quality", "92"}, first)) {
        std::fprintf(stderr, "cannot make %s\n", first.c_str());
        return;
    }
    std::vector<fs::path> sources{first};
    for (int i = 1; i < 5; ++i) {
        sources.push_back(folder / ("large" + std::to_string(i) + ".jpg"));
        fs::copy_file(first, sources.back());
    }
    long largestKb = 0;
    const fs::path theirs = dir / "large-convert";
    fs::create_directories(theirs);
    const double convertSeconds = RunConvert(sources, quick, theirs, 4, largestKb);
    const fs::path ours = dir / "large-ours";
    const double oursSeconds = RunOursInto(sources, quick, ours, 4);
    std::printf("five 12000x9000 JPEGs, four at once: ours %zu of 5 in %.1f s, convert %zu of 5 in %.1f s\n",
                FolderFiles(ours), oursSeconds, FolderFiles(theirs), convertSeconds);
}

uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int images = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const int side = argc > 2 ? std::max(64, std::atoi(argv[2])) : 2000;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const int workers = CImgTaskManager::WorkerCountFor(hardware);
    const unsigned threadsPerImage = std::max(1u, hardware / static_cast<unsigned>(workers));
    // The same thread limit for convert as the layer gives itself; set before any thread runs.
    setenv("MAGICK_THREAD_LIMIT", std::to_string(threadsPerImage).c_str(), 1);

    char pattern[] = "/tmp/pellora-img-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path cache = dir / "cache";
    fs::create_directories(cache);

    std::vector<fs::path> sources;
    for (int i = 0; i < images; ++i) {
        const fs::path source = dir / ("photo" + std::to_string(i) + ".jpg");
        const std::string size = std::to_string(side) + "x" + std::to_string(side * 3 / 4);
        if (!testing_support::MakeImage({"-size", size, "-seed", std::to_string(i + 1), "plasma:", "-quality", "92"}, source)) {
            std::fprintf(stderr, "cannot make %s\n", source.c_str());
            return 1;
        }
        sources.push_back(source);
    }
    std::printf("%d photos of %dx%d, %u hardware threads: %d pool workers / %d convert processes, %u threads each\n",
                images, side, side * 3 / 4, hardware, workers, workers, threadsPerImage);
    std::printf("%-14s %10s %10s %7s %12s %12s\n", "mode", "ours img/s", "conv img/s", "ratio", "ours KB", "conv KB");
    // convert runs first, while this process is small: a spawned child's peak memory counts the
    // parent's size at the spawn.
    const std::vector<Mode> modes = Modes();
    std::vector<double> convertSeconds;
    std::vector<uintmax_t> convertBytes;
    long convertPeakKb = 0;
    for (const Mode& mode : modes) {
        const fs::path theirs = dir / "convert";
        fs::remove_all(theirs);
        fs::create_directories(theirs);
        convertSeconds.push_back(RunConvert(sources, mode, theirs, workers, convertPeakKb));
        convertBytes.push_back(FolderBytes(theirs));
    }
    OnInitMagick("", cache.c_str(), 0);
    for (size_t i = 0; i < modes.size(); ++i) {
        const fs::path ours = dir / "ours";
        const double oursSeconds = RunOursInto(sources, modes[i], ours, workers);
        std::printf("%-14s %10.2f %10.2f %7.2f %12ju %12ju\n", modes[i].name, images / oursSeconds,
                    images / convertSeconds[i], oursSeconds / convertSeconds[i], FolderBytes(ours) / 1024,
                    convertBytes[i] / 1024);
    }
    std::printf("peak memory: ours %ld KB (whole process), largest convert %ld KB x %d = %ld KB\n", PeakKb(),
                convertPeakKb, workers, convertPeakKb * workers);
    AloneAgainstBatch(dir, modes[0], workers);
    FiveLargeImages(dir, modes[0]);
    fs::remove_all(dir);
    return 0;
}
