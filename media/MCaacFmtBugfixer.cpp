#include "MCaacFmtBugfixer.h"

#include <array>
#include <istream>

#include "SourceFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr size_t kAdtsHeaderSize = 7;
constexpr size_t kScanBlock = 1024;

// Sampling frequencies of the ADTS header (MPEG-4 Audio); indexes 13 to 15 are reserved.
constexpr std::array<int, 16> kAdtsRates = {96000, 88200, 64000, 48000, 44100, 32000,
                                            24000, 22050, 16000, 12000, 11025, 8000,
                                            7350,  0,     0,     0};

bool IsAdtsSync(unsigned char first, unsigned char second) {
    return first == 0xFF && (second & 0xF6) == 0xF0;
}

// Offset just past the ID3v2 tags at `offset`: a sync byte inside a tag (a cover picture, say)
// must not be taken for the first frame.
int64_t SkipId3v2(std::istream& file, int64_t offset) {
    for (;;) {
        unsigned char head[10];
        file.clear();
        file.seekg(offset);
        if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return offset;
        if (head[0] != 'I' || head[1] != 'D' || head[2] != '3') return offset;
        const int64_t size = (int64_t(head[6] & 0x7F) << 21) | (int64_t(head[7] & 0x7F) << 14) |
                             (int64_t(head[8] & 0x7F) << 7) | int64_t(head[9] & 0x7F);
        const bool footer = (head[5] & 0x10) != 0;
        offset += 10 + size + (footer ? 10 : 0);
    }
}

// First position at or after `from` of a frame sync, read in blocks each preceded by the last
// byte of the block before; -1 when there is none.
int64_t FindFirstSync(std::istream& file, int64_t from) {
    file.clear();
    file.seekg(from);
    std::array<char, kScanBlock + 1> buffer{};
    size_t carried = 0;
    int64_t bufferStart = from;
    for (;;) {
        file.read(buffer.data() + carried, kScanBlock);
        const size_t got = static_cast<size_t>(file.gcount());
        if (got == 0) return -1;
        const size_t filled = carried + got;
        for (size_t i = 0; i + 1 < filled; ++i) {
            if (IsAdtsSync(static_cast<unsigned char>(buffer[i]),
                           static_cast<unsigned char>(buffer[i + 1])))
                return bufferStart + static_cast<int64_t>(i);
        }
        buffer[0] = buffer[filled - 1];
        bufferStart += static_cast<int64_t>(filled) - 1;
        carried = 1;
    }
}

}  // namespace

std::shared_ptr<IFmtBugfixer> MCaacFmtBugfixer::Create() {
    return std::make_shared<MCaacFmtBugfixer>();
}

int64_t MCaacFmtBugfixer::CountAdtsDuration(const std::string& path) {
    win32::SourceStream file(path);
    if (!file) return -1;
    file.seekg(0, std::ios::end);
    const int64_t fileSize = file.tellg();
    if (fileSize <= 0) return -1;

    int64_t offset = FindFirstSync(file, SkipId3v2(file, 0));
    if (offset < 0) return -1;

    int64_t frames = 0;
    int rate = 0;
    for (;;) {
        unsigned char h[kAdtsHeaderSize];
        file.clear();
        file.seekg(offset);
        if (!file.read(reinterpret_cast<char*>(h), sizeof h)) break;
        if (!IsAdtsSync(h[0], h[1])) break;
        const int64_t length = (int64_t(h[3] & 0x03) << 11) | (int64_t(h[4]) << 3) | (h[5] >> 5);
        // A length shorter than its own header would never advance; one past the end is a
        // truncated frame that holds no whole 1024 samples.
        if (length < int64_t(kAdtsHeaderSize) || offset + length > fileSize) break;
        ++frames;
        rate = kAdtsRates[(h[2] >> 2) & 0x0F];
        offset += length;
    }
    if (frames == 0 || rate == 0) return -1;
    // Each 1024-sample frame rounded up to whole µs.
    return frames * ((int64_t(rate) + 1023999999) / rate);
}

bool MCaacFmtBugfixer::Fix(AVFormatContext* context) {
    if (!context || !context->iformat || !context->url) return false;
    const int64_t duration = CountAdtsDuration(context->url);
    if (duration < 0) return false;
    context->duration = duration;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        stream->duration = av_rescale_q(duration, AV_TIME_BASE_Q, stream->time_base);
    }
    return true;
}
