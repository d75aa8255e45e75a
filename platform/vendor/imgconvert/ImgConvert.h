#pragma once
// The image-conversion library: reads, probes, scales, re-encodes and writes one image per
// converter, over ImageMagick. Texts cross the boundary as UTF-8. A converter belongs to the
// thread that made it; different converters may run on different threads at once.

#include <cstdint>

// The start of Write's reason when the output file could not be made or written (a full disk,
// a size limit, a folder that cannot take files), as opposed to an image that could not be
// encoded.
constexpr const char kImgOutputFileFailure[] = "cannot write the output file";

// What the last failure was about, so that a caller can explain it in its own words.
enum class ImgFailureKind {
    kNone,
    kCancelled,
    kSourceFile,   // the source could not be opened or read; the error number says why
    kUnsupported,  // no reader takes the content
    kDamaged,      // the content is broken, truncated or empty
    kTooLarge,     // more pixels than one conversion may hold, or than the output format takes
    kOutputFile,   // the output file, or the disk cache of the pixels, could not be made or
                   // written; the error number says why
    kOther,
};

struct ImgFailure {
    ImgFailureKind kind = ImgFailureKind::kNone;
    int error = 0;  // errno of a file failure, else 0
};

// Facts of an image; failed is non-zero when the image could not be read.
struct ImageInfo {
    uint32_t fileSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t failed = 0;
};

// Progress of one phase, implemented by the caller and called on the converter's thread while
// an operation runs. Tags are ImageMagick's, the first five characters naming the phase:
// "Load/", "Resiz", "Dithe", "Save/".
class IMonitorProgress {
public:
    virtual ~IMonitorProgress() = default;
    virtual bool OnProgress(const char* tag, int64_t done, int64_t total) = 0;
    virtual int GetStage() { return -1; }
    // Polled during every operation: true ends it early with false.
    virtual bool IsCancelled() = 0;
};

class ImageConverter {
public:
    virtual ~ImageConverter() = default;

    // Stage numbers: 0 load, 1 save, 2 resize, 3 and 4 dither. The monitor stays borrowed
    // until the converter is released.
    virtual void SetMonitor(int stage, IMonitorProgress* monitor) = 0;
    // true keeps the source's metadata; false drops all but its colour profile.
    virtual void SetOption(bool keepMetadata) = 0;
    // Output format by name ("JPG", "PNG", "PNG8", "BMP" ...); false for one that cannot be written.
    virtual bool SetFormat(const char* name) = 0;
    // Loads the first frame, turned upright by its orientation tag. An image whose pixels a lone
    // conversion's budget cannot hold fails, however many workers share the process.
    virtual bool Read(const char* path) = 0;
    // Fills `info` without decoding the pixels; the size is the upright one.
    virtual bool Ping(ImageInfo* info, const char* path, int reserved1, int reserved2) = 0;
    // Writes the loaded image in the chosen format; the file appears complete or not at all.
    // When the file itself could not be made or written, the reason begins with
    // kImgOutputFileFailure.
    virtual bool Write(const char* path) = 0;
    // Encoder quality; for JPEG also a target size in bytes (0 = none).
    virtual bool SetQuality(int quality, const char* format, uint32_t targetSize) = 0;
    // Scales to exactly this size.
    virtual bool Resize(uint32_t width, uint32_t height) = 0;
    // unit 1: pixels per inch, 2: per centimetre.
    virtual bool SetDensity(double dpi, int unit) = 0;
    // Facts of the loaded image; owned by the converter.
    virtual ImageInfo* GetInfo() = 0;
    // A short reason for the last failure, never naming a path; "" after success.
    virtual const char* GetLastError() = 0;
    // The kind of the last failure (kNone after success); a converter that cannot tell says kOther.
    virtual ImgFailure GetLastFailure() { return {ImgFailureKind::kOther, 0}; }
};

// Sets ImageMagick up once: ImageMagick's own threads are limited so that parallel converters
// share the machine. Its scratch files go to a "magick" folder in the process's scratch folder
// (made on demand, also for converters made before this call); `cacheFolder` (made beforehand by
// the caller) only when there is no scratch folder. Later calls change nothing.
int OnInitMagick(const char* programPath, const char* cacheFolder, int reserved);
// ImageMagick's memory, map and disk budgets and its threads are process-wide, shared by the
// converters that run at once. Gives each of `workers` converters what a lone conversion gets
// (the budget of a single convert run, or less where the environment asks less) and its share of
// the hardware threads. Until called, the image pool's count: half the hardware threads.
void SetMagickWorkers(unsigned workers);
ImageConverter* CrceateImgConvert();
void ReleaseImgConvert(ImageConverter* converter);
