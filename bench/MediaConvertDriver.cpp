// Runs one conversion through the media engine and prints its progress and error record.
// Not shipped: the media benchmark runs it in a child process.
// Usage: media_convert_driver <source> <destination> [video kbit/s]

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MediaConverter.h"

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
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source> <destination> [video kbit/s]\n", argv[0]);
        return 2;
    }
    EngineOptions options;
    if (argc > 3) options.videoBitRate = std::atoll(argv[3]) * 1000;
    options.progressInterval = 25;
    PrintingHandler handler;
    MediaConverter converter;
    converter.progressHandler = &handler;
    const int result = converter.Run(argv[1], argv[2], options);
    const EngineError& error = converter.Machine()->error;
    std::printf("result %d code %d function \"%s\" message \"%s\"\n", result, error.code, error.function.c_str(),
                error.message.c_str());
    return result == 0 ? 0 : 1;
}
