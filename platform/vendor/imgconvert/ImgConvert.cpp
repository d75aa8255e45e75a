#include "ImgConvert.h"

#include <Magick++.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "DescriptorPath.h"
#include "MagickText.h"
#include "ProcessScratch.h"
#include "ScopedFd.h"
#include "SourceFile.h"

namespace {

// The policy allows 50000 px per side; the pixel mode asks for at most 49999.
constexpr uint32_t kMaxSide = 50000;
constexpr const char* kClientName = "ImgConvert";

// ImageMagick reads MAGICK_CONFIGURE_PATH once, when it starts. setenv races with any getenv on
// another thread, so it runs while the program loads, before main() and before any thread.
bool PolicyFolderHolds(const std::string& folder) {
    struct stat st {};
    return !folder.empty() && ::stat((folder + "/policy.xml").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFolderPolicy() {
    std::array<char, PATH_MAX> exe{};
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    std::string folder(exe.data(), static_cast<size_t>(n));
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    return folder + "/magick";
}

__attribute__((constructor)) void PointImageMagickAtOurPolicy() {
    std::string folder = ProgramFolderPolicy();
#ifdef PELLORA_MAGICK_CONFIG_DIR
    if (!PolicyFolderHolds(folder)) folder = PELLORA_MAGICK_CONFIG_DIR;
#endif
    if (!PolicyFolderHolds(folder)) return;
    const char* earlier = std::getenv("MAGICK_CONFIGURE_PATH");
    if (earlier != nullptr && *earlier != '\0') folder += std::string(":") + earlier;
    ::setenv("MAGICK_CONFIGURE_PATH", folder.c_str(), 1);
}

// ImageMagick's budgets and threads are process-wide, so the converters running at once share
// them. Each gets what a lone convert gets under Debian's policy (less where the environment
// asks less); our policy.xml only caps the whole process. Without its own budget a worker's
// pixel cache finds no disk left, and the JPEG encoder quietly drops Huffman optimisation.
constexpr MagickCore::MagickSizeType kMiB = 1024 * 1024;
constexpr MagickCore::MagickSizeType kLoneMemory = 256 * kMiB;
constexpr MagickCore::MagickSizeType kLoneDisk = 1024 * kMiB;

struct WorkerBudget {
    std::mutex mutex;
    unsigned workers = 0;  // 0: the image pool's count
    bool started = false;  // ImageMagick is up and the lone budget below is known
    MagickCore::MagickSizeType area = 0;  // pixels; per image, not shared
    MagickCore::MagickSizeType memory = 0;
    MagickCore::MagickSizeType disk = 0;
};

WorkerBudget& Budget() {
    static WorkerBudget* budget = new WorkerBudget;  // converters may outlive static destructors
    return *budget;
}

// The largest pixel cache a lone convert could hold: its memory or its disk budget.
MagickCore::MagickSizeType LoneCacheBytes() {
    WorkerBudget& budget = Budget();
    std::lock_guard<std::mutex> lock(budget.mutex);
    return std::max(budget.memory, budget.disk);
}

unsigned PoolWorkers() { return std::max(1u, std::max(1u, std::thread::hardware_concurrency()) / 2); }

MagickCore::MagickSizeType Times(MagickCore::MagickSizeType lone, unsigned workers) {
    constexpr MagickCore::MagickSizeType kUnlimited = ~MagickCore::MagickSizeType{0} >> 1;  // ImageMagick's "unlimited"
    if (lone > kUnlimited / workers) return kUnlimited;
    return lone * workers;
}

// Called with the budget's lock held, once ImageMagick is up.
void ApplyBudget(const WorkerBudget& budget) {
    const unsigned workers = budget.workers > 0 ? budget.workers : PoolWorkers();
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    Magick::ResourceLimits::thread(std::max<MagickCore::MagickSizeType>(1, hardware / workers));
    MagickCore::SetMagickResourceLimit(MagickCore::AreaResource, budget.area);
    MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, Times(budget.memory, workers));
    // A cache beyond the memory budget stays a file read and written in place, as a lone convert
    // keeps a large image's: mapped, its sparse file is faulted in page by page, zeroed first,
    // which cost four workers a quarter more processor time on 12000x9000 photos.
    MagickCore::SetMagickResourceLimit(MagickCore::MapResource, 0);
    MagickCore::SetMagickResourceLimit(MagickCore::DiskResource, Times(budget.disk, workers));
}

// The limits ImageMagick starts with are the environment's (MAGICK_MEMORY_LIMIT ...) under the
// policy's caps; a lone conversion's budget is the smaller of those and convert's.
void StartBudget() {
    WorkerBudget& budget = Budget();
    std::lock_guard<std::mutex> lock(budget.mutex);
    budget.memory = std::min(kLoneMemory, MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource));
    budget.disk = std::min(kLoneDisk, MagickCore::GetMagickResourceLimit(MagickCore::DiskResource));
    // The pixel count is checked per image before the memory budget: an image whose cache a lone
    // convert could not keep in memory goes to disk, as it would there, however much memory the
    // workers hold together (an 864 MB cache in memory is zeroed first, and that cannot be
    // cancelled).
    budget.area = std::min(MagickCore::GetMagickResourceLimit(MagickCore::AreaResource),
                           budget.memory / sizeof(MagickCore::PixelPacket));
    budget.started = true;
    ApplyBudget(budget);
}

// Where ImageMagick puts its scratch files (pixel cache spills, encoder round trips): a
// sub-folder of the process's scratch folder, so a killed run leaves them where the next start
// removes them. The folder is made again when it went (the scratch folder is removed at exit).
struct ScratchPlace {
    std::mutex mutex;
    std::string fallback;  // OnInitMagick's folder, used when there is no scratch folder
    std::string current;   // what ImageMagick was told
};

ScratchPlace& Scratch() {
    static ScratchPlace* place = new ScratchPlace;  // converters may outlive static destructors
    return *place;
}

void PointScratchAt(const std::string& folder) {
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path", folder.c_str(), exception);
    MagickCore::DestroyExceptionInfo(exception);
}

void EnsureScratchFolder() {
    ScratchPlace& place = Scratch();
    std::lock_guard<std::mutex> lock(place.mutex);
    const std::string root = win32::ProcessScratchDir();
    std::string folder = root.empty() ? place.fallback : root + "/magick";
    if (folder.empty()) return;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) folder = place.fallback;
    if (folder.empty() || folder == place.current) return;
    PointScratchAt(folder);
    place.current = folder;
}

// ImageMagick's aligned blocks (pixel caches, row buffers). A large one is mapped with
// transparent huge pages where the system allows them on request: a 4000x3000 photo's 96 MB cache
// otherwise costs 24,000 page faults, which the pool's workers take in one address space at once.
// Small blocks stay what ImageMagick makes them (posix_memalign and free), so a block made before
// these methods were set is still freed right.
constexpr size_t kHugeBlock = 4 * 1024 * 1024;

struct MappedBlocks {
    std::mutex mutex;
    std::unordered_map<void*, size_t> sizes;
};

MappedBlocks& Mapped() {
    static MappedBlocks* blocks = new MappedBlocks;  // ImageMagick may free blocks after static destructors
    return *blocks;
}

void* AcquireAlignedBlock(size_t size, size_t alignment) noexcept {
    if (size >= kHugeBlock) {
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) {
            (void)::madvise(block, size, MADV_HUGEPAGE);
            MappedBlocks& blocks = Mapped();
            std::lock_guard<std::mutex> lock(blocks.mutex);
            try {
                blocks.sizes.emplace(block, size);
                return block;
            } catch (const std::bad_alloc&) {
                // Nothing may throw into ImageMagick: the block comes from the heap instead.
                ::munmap(block, size);
            }
        }
    }
    void* block = nullptr;
    return ::posix_memalign(&block, std::max(alignment, sizeof(void*)), size) == 0 ? block : nullptr;
}

void RelinquishAlignedBlock(void* block) noexcept {
    if (block == nullptr) return;
    size_t size = 0;
    {
        MappedBlocks& blocks = Mapped();
        std::lock_guard<std::mutex> lock(blocks.mutex);
        const auto found = blocks.sizes.find(block);
        if (found != blocks.sizes.end()) {
            size = found->second;
            blocks.sizes.erase(found);
        }
    }
    if (size > 0) {
        ::munmap(block, size);
        return;
    }
    std::free(block);
}

std::once_flag g_genesis;
void EnsureMagick() {
    std::call_once(g_genesis, [] {
        MagickCore::SetMagickAlignedMemoryMethods(AcquireAlignedBlock, RelinquishAlignedBlock);
        Magick::InitializeMagick(nullptr);
        MagickCore::SetClientName(kClientName);
        StartBudget();
    });
    EnsureScratchFolder();
}

std::string Upper(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The extension of a path's last component, upper case; the format hint of a read.
std::string ExtensionHint(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Upper(path.c_str() + dot + 1);
}

std::string EngineFormat(const std::string& name) {
    if (name == "JPG") return "JPEG";
    if (name == "TIF") return "TIFF";
    return name;
}

// ImageMagick keeps the disk budget of a pixel cache whose file could not be extended (a full
// disk, a quota, a size limit), so the caches after it find the budget spent ("cache resources
// exhausted") though no image was too large. The write's error is kept until no converter is
// left; the disk budget is then all given back, as none is held any more.
struct CacheWriteFailure {
    std::mutex mutex;
    unsigned converters = 0;
    int error = 0;  // errno of a disk cache that could not be written, since the last reset
};

CacheWriteFailure& CacheWrites() {
    static CacheWriteFailure* failure = new CacheWriteFailure;  // converters may outlive static destructors
    return *failure;
}

void ConverterMade() {
    CacheWriteFailure& writes = CacheWrites();
    std::lock_guard<std::mutex> lock(writes.mutex);
    ++writes.converters;
}

// Called once the converter's image is gone.
void ConverterGone() {
    CacheWriteFailure& writes = CacheWrites();
    std::lock_guard<std::mutex> lock(writes.mutex);
    if (--writes.converters > 0 || writes.error == 0) return;
    MagickCore::RelinquishMagickResource(MagickCore::DiskResource,
                                         MagickCore::GetMagickResource(MagickCore::DiskResource));
    writes.error = 0;
}

// The error of a failed cache write: noted when `err` is one, else the one noted before.
int NoteCacheWriteError(int err) {
    CacheWriteFailure& writes = CacheWrites();
    std::lock_guard<std::mutex> lock(writes.mutex);
    if (err != 0) writes.error = err;
    return writes.error;
}

// The kind of an ImageMagick failure that is no full disk.
ImgFailureKind MagickFailureKind(const Magick::Exception& e, bool reading) {
    const std::string text = e.what();
    for (const char* marker : {"exceeds limit", "cache resources exhausted", "memory allocation failed", "image dimension"}) {
        if (text.find(marker) != std::string::npos) return ImgFailureKind::kTooLarge;
    }
    if (dynamic_cast<const Magick::ErrorResourceLimit*>(&e) != nullptr || dynamic_cast<const Magick::ErrorCache*>(&e) != nullptr) {
        return ImgFailureKind::kTooLarge;
    }
    if (dynamic_cast<const Magick::ErrorMissingDelegate*>(&e) != nullptr ||
        dynamic_cast<const Magick::WarningMissingDelegate*>(&e) != nullptr ||
        dynamic_cast<const Magick::ErrorPolicy*>(&e) != nullptr) {
        return ImgFailureKind::kUnsupported;
    }
    return reading ? ImgFailureKind::kDamaged : ImgFailureKind::kOther;
}

// What an ImageMagick failure means for the user. Scratch space that ran out is a full disk
// whatever class ImageMagick gives it (a disk pixel cache that could not grow: "unable to extend
// cache : File too large"), told by the system's text of the error. The classes that mix causes
// are told apart by their text; a failed decode that is no size or format matter is a damaged
// source.
ImgFailure MagickFailure(const Magick::Exception& e, bool reading) {
    const std::string text = e.what();
    for (int err : {ENOSPC, EDQUOT, EFBIG}) {
        if (text.find(std::strerror(err)) != std::string::npos) return {ImgFailureKind::kOutputFile, NoteCacheWriteError(err)};
    }
    // The budget a cache that could not be written kept.
    if (text.find("cache resources exhausted") != std::string::npos) {
        if (const int err = NoteCacheWriteError(0); err != 0) return {ImgFailureKind::kOutputFile, err};
    }
    return {MagickFailureKind(e, reading), 0};
}

// libpng refuses a PNG wider or taller than the policy allows inside its header check, and a read
// from memory then ends in "No image was loaded" without the reason: the header tells it.
bool PngBeyondMaxSide(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    const auto bigEndian = [&bytes](size_t at) {
        uint32_t value = 0;
        for (size_t i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return bigEndian(16) > kMaxSide || bigEndian(20) > kMaxSide;
}

struct FdCloser {
    void operator()(const int* fd) const {
        if (fd != nullptr && *fd >= 0) ::close(*fd);
        delete fd;
    }
};
using ScopedFd = std::unique_ptr<int, FdCloser>;

// ImageMagick removes a pixel cache's file under its one resource lock, and the last reference
// to a large file frees all its pages: the workers' caches went one after the other, about
// 0.3 s each. Held from before the image goes, the file keeps its pages past the removal, so
// only the name goes under the lock; a thread of its own lets the pages go afterwards.
class DiskCacheHold {
public:
    explicit DiskCacheHold(const Magick::Image& image) {
        const MagickCore::Image* core = image.constImage();
        if (core == nullptr || MagickCore::GetImagePixelCacheType(core) != MagickCore::DiskCache) return;
        const char* name = MagickCore::GetPixelCacheFilename(core);
        const char* slash = name != nullptr ? std::strrchr(name, '/') : nullptr;
        if (slash == nullptr || std::strncmp(slash + 1, "magick-", 7) != 0) return;
        m_fd = ::open(name, O_RDONLY | O_CLOEXEC);
    }
    ~DiskCacheHold() {
        if (m_fd < 0) return;
        const int fd = m_fd;
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }
    DiskCacheHold(const DiskCacheHold&) = delete;
    DiskCacheHold& operator=(const DiskCacheHold&) = delete;

private:
    int m_fd = -1;
};

class MagickConverter : public ImageConverter {
public:
    MagickConverter() {
        EnsureMagick();
        ConverterMade();
    }
    ~MagickConverter() override {
        {
            const DiskCacheHold cache(m_image);
            m_image = Magick::Image();
        }
        ConverterGone();
    }

    void SetMonitor(int stage, IMonitorProgress* monitor) override {
        if (stage >= 0 && stage < static_cast<int>(m_monitors.size())) m_monitors[stage] = monitor;
    }
    void SetOption(bool keepMetadata) override { m_keepMetadata = keepMetadata; }

    bool SetFormat(const char* name) override {
        const std::string format = EngineFormat(Upper(name));
        if (format.empty()) return Fail(ImgFailureKind::kUnsupported, "no output format");
        try {
            EnsureMagick();
            const Magick::CoderInfo coder(format);
            if (!coder.isWritable()) return Fail(ImgFailureKind::kUnsupported, "format " + format + " cannot be written");
        } catch (const std::exception&) {
            return Fail(ImgFailureKind::kUnsupported, "unknown format " + format);
        }
        if (MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights,
                                           format.c_str()) == MagickCore::MagickFalse) {
            return Fail(ImgFailureKind::kUnsupported, "format " + format + " is not allowed");
        }
        m_format = format;
        return Succeed();
    }

    bool Read(const char* path) override {
        m_info = ImageInfo{};
        m_loaded = false;
        std::string bytes;
        if (!ReadSource(path, bytes)) return false;
        m_path = path;
        // The workers' budgets together are not one image's: what a lone convert cannot hold
        // fails here too, before its pixels are decoded.
        Magick::Image probe;
        if (!Decode(probe, bytes, ExtensionHint(m_path), true)) return false;
        const MagickCore::MagickSizeType pixels = static_cast<MagickCore::MagickSizeType>(probe.columns()) * probe.rows();
        if (pixels > LoneCacheBytes() / sizeof(MagickCore::PixelPacket)) {
            return Fail(ImgFailureKind::kTooLarge, "cache resources exhausted");
        }
        m_image = Magick::Image();
        if (!Decode(m_image, bytes, ExtensionHint(m_path), false)) return false;
        try {
            m_image.autoOrient();
        } catch (const Magick::Exception& e) {
            return FailMagick(e);
        }
        if (Cancelled()) return FailCancelled();
        m_loaded = true;
        m_info.fileSize = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
        FillSize();
        return Succeed();
    }

    bool Ping(ImageInfo* info, const char* path, int, int) override {
        if (info == nullptr) return Fail("no record");
        *info = ImageInfo{};
        info->failed = 1;
        std::string bytes;
        if (!ReadSource(path, bytes)) return false;
        m_path = path;
        Magick::Image image;
        if (!Decode(image, bytes, ExtensionHint(m_path), true)) return false;
        uint32_t width = static_cast<uint32_t>(image.columns());
        uint32_t height = static_cast<uint32_t>(image.rows());
        const MagickCore::OrientationType orientation = image.orientation();
        if (orientation >= MagickCore::LeftTopOrientation && orientation <= MagickCore::LeftBottomOrientation) {
            std::swap(width, height);
        }
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
            return Fail(ImgFailureKind::kTooLarge, "width or height exceeds limit");
        }
        info->fileSize = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
        info->width = width;
        info->height = height;
        info->failed = 0;
        return Succeed();
    }

    bool Write(const char* path) override {
        if (!m_loaded) return Fail("no image loaded");
        if (path == nullptr || *path == '\0') return Fail("no output path");
        Magick::Blob blob;
        try {
            if (!m_keepMetadata) DropMetadata();
            if (!m_format.empty()) m_image.magick(m_format);
            // Left unset, the encoder optimises only while the shared memory budget has room,
            // so the same image would come out larger in a batch.
            const bool jpeg = m_image.magick() == "JPEG";
            if (jpeg) m_image.defineValue("jpeg", "optimize-coding", "true");
            if (jpeg && m_targetSize > 0) {
                if (!EncodeWithinSize(blob)) return FailCancelled();
            } else {
                Encode(blob);
            }
        } catch (const Magick::Error& e) {
            return FailMagick(e);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        if (Cancelled()) return FailCancelled();
        if (blob.length() == 0) return Fail("the encoder wrote nothing");
        return StoreBytes(path, static_cast<const char*>(blob.data()), blob.length());
    }

    bool SetQuality(int quality, const char* format, uint32_t targetSize) override {
        if (!m_loaded) return Fail("no image loaded");
        if (quality < 1 || quality > 100) return Fail("quality out of range");
        const std::string name = EngineFormat(Upper(format));
        try {
            if (name.find("PNG") != std::string::npos) {
                // Best lossless setting: zlib level 9 with adaptive filtering. A plain quality
                // would be read as a weaker zlib level and filter.
                m_image.quality(95);
            } else if (name == "JPEG") {
                m_image.quality(static_cast<size_t>(quality));
                m_targetSize = targetSize;
            } else {
                m_image.quality(static_cast<size_t>(quality));
            }
        } catch (const Magick::Exception& e) {
            return FailMagick(e);
        }
        return Succeed();
    }

    bool Resize(uint32_t width, uint32_t height) override {
        if (!m_loaded) return Fail("no image loaded");
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Fail("size out of range");
        try {
            Magick::Geometry size(width, height);
            size.aspect(true);
            const DiskCacheHold source(m_image);  // freed by the resize once it succeeds
            m_image.resize(size);
        } catch (const Magick::Error& e) {
            return FailMagick(e);
        } catch (const Magick::Warning&) {
        }
        if (Cancelled()) return FailCancelled();
        if (m_image.columns() != width || m_image.rows() != height) return Fail("resize failed");
        FillSize();
        return Succeed();
    }

    bool SetDensity(double dpi, int unit) override {
        if (!m_loaded) return Fail("no image loaded");
        if (!(dpi > 0.0 && dpi <= 65535.0) || (unit != 1 && unit != 2)) return Fail("density out of range");
        m_image.modifyImage();
        MagickCore::Image* image = m_image.image();
        image->x_resolution = dpi;
        image->y_resolution = dpi;
        image->units = unit == 1 ? MagickCore::PixelsPerInchResolution : MagickCore::PixelsPerCentimeterResolution;
        return Succeed();
    }

    ImageInfo* GetInfo() override { return &m_info; }
    const char* GetLastError() override { return m_error.c_str(); }
    ImgFailure GetLastFailure() override { return m_failure; }

private:
    bool Succeed() {
        m_error.clear();
        m_failure = ImgFailure{};
        return true;
    }
    bool Fail(const std::string& reason) { return Fail(ImgFailureKind::kOther, reason); }
    bool Fail(ImgFailureKind kind, const std::string& reason, int error = 0) {
        m_error = CleanMagickReason(reason, m_path, "failed");
        m_failure = ImgFailure{kind, error};
        return false;
    }
    bool FailCancelled() { return Fail(ImgFailureKind::kCancelled, "cancelled"); }
    // `reading`: a failure while decoding the source means its content is at fault.
    bool FailMagick(const Magick::Exception& e, bool reading = false) {
        m_error = CleanMagickReason(e.what(), m_path, "the image could not be processed");
        m_failure = MagickFailure(e, reading);
        return false;
    }

    // The source's bytes, read by us: ImageMagick never sees a file name, so no name can pick a
    // coder, a frame range or another file.
    bool ReadSource(const char* path, std::string& bytes) {
        m_path = path != nullptr ? path : "";
        if (m_path.empty()) return Fail(ImgFailureKind::kSourceFile, "no input path", ENOENT);
        // Only a regular file is opened, and never in a way that could wait for a FIFO's writer.
        ScopedFd fd(new int(win32::OpenSourceFile(m_path)));
        if (*fd < 0) {
            const int err = errno;
            return Fail(ImgFailureKind::kSourceFile, std::string("cannot open the file: ") + std::strerror(err), err);
        }
        struct stat st {};
        if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ImgFailureKind::kSourceFile, "not a regular file");
        if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) return Fail(ImgFailureKind::kTooLarge, "file too large");
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(*fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(ImgFailureKind::kSourceFile, "cannot read the file", errno);
            if (n == 0) return Fail(ImgFailureKind::kDamaged, "the file ended early");
            done += static_cast<size_t>(n);
        }
        if (bytes.empty()) return Fail(ImgFailureKind::kDamaged, "empty file");
        return true;
    }

    // Content decides the format; the extension is tried as a hint only when the content alone
    // is not recognised. Only the first frame is read.
    bool Decode(Magick::Image& image, const std::string& bytes, const std::string& hint, bool ping) {
        if (PngBeyondMaxSide(bytes)) return Fail(ImgFailureKind::kTooLarge, "width or height exceeds limit");
        const Magick::Blob blob(bytes.data(), bytes.size());
        std::vector<std::string> formats{std::string()};
        if (!hint.empty()) formats.push_back(hint);
        std::string failure = "unknown image format";
        ImgFailure why{ImgFailureKind::kUnsupported, 0};
        for (const std::string& format : formats) {
            image = Magick::Image();
            image.quiet(false);
            image.subRange(1);
            if (!ping) MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), &MagickConverter::Progress, this);
            m_cancelled = false;
            try {
                if (!format.empty()) image.magick(format);
            } catch (const Magick::Exception&) {
                continue;  // an extension ImageMagick does not know: the content alone decided
            }
            try {
                if (ping) {
                    image.ping(blob);
                } else {
                    image.read(blob);
                }
                return true;
            } catch (const Magick::Warning& w) {
                if (m_cancelled) return FailCancelled();
                // A warning leaves the image loaded; only missing pixels make it a failure.
                if (!IsDamagingReadWarning(w.what()) && image.isValid()) return true;
                return Fail(ImgFailureKind::kDamaged, w.what());
            } catch (const Magick::Exception& e) {
                if (m_cancelled) return FailCancelled();
                failure = e.what();
                why = MagickFailure(e, true);
            }
        }
        return Fail(why.kind, failure, why.error);
    }

    // Encodes the image in its format. A warning leaves the encoded bytes complete.
    void Encode(Magick::Blob& blob) {
        try {
            m_image.write(&blob);
        } catch (const Magick::Warning&) {
        }
    }

    // The quality search of ImageMagick's jpeg:extent, done here so that a cancel ends it between
    // passes and the pixels are not copied first (a copy nothing can stop): the qualities from 2
    // up to the set one (101 below 2) are halved until one is left, trying the middle one of each
    // half in memory; the result is the largest that stayed within the size (1 when none did),
    // byte for byte what jpeg:extent writes. False when cancelled.
    bool EncodeWithinSize(Magick::Blob& blob) {
        const size_t set = m_image.quality();
        size_t maximum = set < 2 ? 101 : set;
        size_t minimum = 2;
        Magick::Blob fitting;
        size_t fittingQuality = 0;
        while (minimum < maximum) {
            const size_t quality = minimum + (maximum - minimum + 1) / 2;
            m_image.quality(quality);
            Magick::Blob trial;
            Encode(trial);
            if (Cancelled()) return false;
            if (trial.length() <= m_targetSize) {
                minimum = quality + 1;
                fitting = trial;
                fittingQuality = quality;
            } else {
                maximum = quality - 1;
            }
        }
        // The last quality that fitted is usually the answer: its bytes are the result already.
        if (fittingQuality == minimum - 1) {
            blob = fitting;
        } else {
            m_image.quality(minimum - 1);
            Encode(blob);
        }
        m_image.quality(set);
        return !Cancelled();
    }

    // Keeps the colour profile, so CMYK and wide-gamut images keep their colours.
    void DropMetadata() {
        for (const char* name : {"exif", "xmp", "iptc", "8bim"}) {
            if (m_image.profile(name).length() > 0) m_image.profile(name, Magick::Blob());
        }
    }

    // Writes to a hidden temporary name beside the output, renamed over it when complete. A
    // descriptor path names a file the caller made and holds: the bytes go into that file.
    bool StoreBytes(const std::string& path, const char* data, size_t size) {
        if (win32::IsDescriptorPath(path)) {
            const win32::ScopedFd held(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            if (!held.valid()) return FailOutput(errno);
            if (!WriteAll(held.get(), data, size)) return FailOutput(errno);
            if (Cancelled()) return FailCancelled();
            return Succeed();
        }
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // 0666 through the umask, as for any file a desktop program writes; the temporary name is
        // random, made exclusively, and listed before it exists, should we be killed.
        std::string temp;
        win32::ScopedFd fd;
        for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
            temp = folder + "/." + name + "." + win32::RandomNamePart(12);
            fd = win32::MakeListedHiddenFile(temp, 0666);
            if (!fd.valid() && errno != EEXIST) break;
        }
        if (!fd.valid()) return FailOutput(errno);
        if (!WriteAll(fd.get(), data, size)) {
            const int err = errno;
            ::unlink(temp.c_str());
            return FailOutput(err);
        }
        if (::close(fd.release()) != 0 || Cancelled() || ::rename(temp.c_str(), path.c_str()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            if (m_cancelled) return FailCancelled();
            return FailOutput(err);
        }
        return Succeed();
    }

    // False with errno set (ENOSPC for a write that took nothing).
    static bool WriteAll(int fd, const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    bool FailOutput(int err) {
        return Fail(ImgFailureKind::kOutputFile, std::string(kImgOutputFileFailure) + ": " + std::strerror(err), err);
    }

    void FillSize() {
        m_info.width = static_cast<uint32_t>(m_image.columns());
        m_info.height = static_cast<uint32_t>(m_image.rows());
        m_info.failed = 0;
    }

    bool Cancelled() {
        for (IMonitorProgress* monitor : m_monitors) {
            if (monitor != nullptr && monitor->IsCancelled()) m_cancelled = true;
        }
        return m_cancelled;
    }

    static int StageOfTag(const char* tag) {
        if (tag == nullptr) return -1;
        if (std::strncmp(tag, "Load/", 5) == 0) return 0;
        if (std::strncmp(tag, "Save/", 5) == 0) return 1;
        if (std::strncmp(tag, "Resiz", 5) == 0) return 2;
        if (std::strncmp(tag, "Dithe", 5) == 0) return 3;
        return -1;
    }

    // Returning false makes ImageMagick stop the running operation; it raises nothing then,
    // so the converter remembers the cancel itself. The dither of a colour reduction is the
    // exception: told to stop, it stays on the pixel it reached and reports once for every step
    // of its curve over a square the size of the longer side, far longer than ending its pass.
    static MagickCore::MagickBooleanType Progress(const char* tag, const MagickCore::MagickOffsetType done,
                                                  const MagickCore::MagickSizeType total, void* self) {
        auto* converter = static_cast<MagickConverter*>(self);
        const int stage = StageOfTag(tag);
        if (stage >= 0 && converter->m_monitors[stage] != nullptr) {
            converter->m_monitors[stage]->OnProgress(tag, static_cast<int64_t>(done), static_cast<int64_t>(total));
        }
        const bool cancelled = converter->Cancelled();
        if (cancelled && tag != nullptr && std::strncmp(tag, "Dither/", 7) == 0) return MagickCore::MagickTrue;
        return cancelled ? MagickCore::MagickFalse : MagickCore::MagickTrue;
    }

    std::array<IMonitorProgress*, 5> m_monitors{};
    Magick::Image m_image;
    ImageInfo m_info;
    std::string m_format;
    std::string m_path;
    std::string m_error;
    ImgFailure m_failure;
    bool m_loaded = false;
    bool m_keepMetadata = true;
    uint32_t m_targetSize = 0;  // JPEG bytes to stay within; 0: none
    bool m_cancelled = false;
};

}  // namespace

int OnInitMagick(const char* /*programPath*/, const char* cacheFolder, int /*reserved*/) {
    static std::once_flag once;
    std::call_once(once, [cacheFolder] {
        if (cacheFolder != nullptr && *cacheFolder != '\0') {
            ScratchPlace& place = Scratch();
            std::lock_guard<std::mutex> lock(place.mutex);
            place.fallback = cacheFolder;
        }
        EnsureMagick();
    });
    return 0;
}

void SetMagickWorkers(unsigned workers) {
    WorkerBudget& budget = Budget();
    std::lock_guard<std::mutex> lock(budget.mutex);
    budget.workers = std::max(1u, workers);
    if (budget.started) ApplyBudget(budget);
}

ImageConverter* CrceateImgConvert() { return new MagickConverter(); }

void ReleaseImgConvert(ImageConverter* converter) { delete converter; }
