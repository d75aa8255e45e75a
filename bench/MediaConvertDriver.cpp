// Runs one conversion through the media engine and prints its progress and error record.
// Not shipped: the media benchmark runs it in a child process.
// Usage: media_convert_driver <source> <destination> [video kbit/s]
// The options are the video mission's in its balanced mode: libx264 "medium" at the given bit
// rate (2000 kbit/s by default), AAC at 128 kbit/s and 44100 Hz, software encoding only. It runs
// under the program's allocator setting, as the program sets it.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "MediaConverter.h"
#include "ProgramAllocator.h"
#include "MediaInfoProber.h"
#include "Utf.h"

namespace {

class PrintingHandler : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t position, int64_t total) override {
        return Print("read", position, total);
    }
    bool OnProgress(const std::wstring&, int64_t done, int64_t total) override { return Print("write", done, total); }

private:
    // One line per whole percent, so a long run stays readable.
    bool Print(const char* what, int64_t done, int64_t total) {
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        int& last = what[0] == 'r' ? m_read : m_write;
        if (percent != last) std::printf("%s %d%% (%lld/%lld)\n", what, percent, (long long)done, (long long)total);
        last = percent;
        return true;
    }
    int m_read = -1;
    int m_write = -1;
};

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    std::setlocale(LC_ALL, "C.UTF-8");
    // MediaInfo is asked through the built prober: the benchmark is not in the program's folder.
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source> <destination> [video kbit/s]\n", argv[0]);
        return 2;
    }
    EngineOptions options;
    options.useHardware = false;
    options.allowStreamCopy = false;
    options.qualityLevel = 0;
    options.videoBitRate = (argc > 3 ? std::atoll(argv[3]) : 2000) * 1000;
    options.audioKbps = 128.0;
    options.sampleRate = 44100;
    options.progressInterval = 10;
    options.codecIds[0] = AV_CODEC_ID_H264;
    options.videoCodecOptions["preset"] = "medium";
    PrintingHandler handler;
    MediaConverter converter;
    converter.progressHandler = &handler;
    const int result = converter.Run(argv[1], argv[2], options);
    const EngineError& error = converter.Machine()->error;
    std::printf("result %d code %d function \"%s\" message \"%s\"\n", result, error.code, error.function.c_str(),
                error.message.c_str());
    return result == 0 ? 0 : 1;
}
