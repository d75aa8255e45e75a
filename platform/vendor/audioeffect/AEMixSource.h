#pragma once
// The audio of a file, decoded and converted to packed float at a given rate and channel count,
// read forward and, when asked, looped. Used by the linker's mix effect; one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace QAE {

class AEMixSource {
public:
    AEMixSource() = default;
    ~AEMixSource();
    AEMixSource(const AEMixSource&) = delete;
    AEMixSource& operator=(const AEMixSource&) = delete;

    // Opens the file's best audio stream. 0 or a negative FFmpeg error code.
    int Open(const std::string& path, int channels, int rate, bool repeat);
    // Fills `samples` sample frames (interleaved); silence after the end of a file not looped.
    void Read(float* out, int samples);

private:
    bool Refill();
    bool DecodeSome();
    void Close();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    int m_rate = 0;
    bool m_repeat = false;
    bool m_ended = false;
    std::vector<float> m_buffer;  // decoded, not yet read
    size_t m_readPos = 0;         // in floats
};

}  // namespace QAE
