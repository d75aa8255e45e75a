#pragma once
// The library's effect chain over FFmpeg audio frames. Pushed frames are converted to packed
// float at the chain's own rate and channel count (libswresample), reduced in channels, scaled
// in volume, stretched in tempo (libavfilter's atempo), mixed with another file, converted to
// the output format (libswresample) and queued in an AVAudioFifo until taken. The effects apply
// in that order whatever the order they were added in. One thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "AudioEffect.h"

struct AVAudioFifo;
struct AVFilterContext;
struct AVFilterGraph;
struct SwrContext;

namespace QAE {

class AEMixSource;

class AELinkerFfmpeg : public IAELinkerFfmpeg {
public:
    AELinkerFfmpeg();
    ~AELinkerFfmpeg() override;
    AELinkerFfmpeg(const AELinkerFfmpeg&) = delete;
    AELinkerFfmpeg& operator=(const AELinkerFfmpeg&) = delete;

    int PushFrame(int port, AVFrame* frame) override;
    AVFrame* TakeFrame(int samples, bool partial) override;
    int AddEffect(int port, IAEEffect* effect) override;
    int SetFormats(int port, AESmplFmt inFormat, int inChannels, int inRate, AESmplFmt outFormat,
                   int outChannels, int outRate) override;
    int BufferedSamples() const override;
    int Run(bool start) override;

private:
    struct Formats {
        int inFormat = -1, inChannels = 0, inRate = 0;
        int outFormat = -1, outChannels = 0, outRate = 0;
    };
    struct MixSettings {
        bool on = false;
        int64_t startUs = 0;
        int64_t endUs = INT64_MAX;
        float fileGain = 1.0f;
        float ownGain = 1.0f;
    };

    int Start();
    void ReadEffects(int* channelsOut, int* rateOut, double* tempo, MixSettings* mix,
                     const char** mixFile, bool* mixRepeat);
    int BuildInput(const AVFrame* frame);
    int BuildTempo();
    // Runs chain audio (packed float, m_midChannels) through volume, tempo, mix and the output
    // converter into the fifo. Null with 0 samples flushes what the stages hold.
    int Process(std::vector<float>& samples, bool flush);
    int Stretch(std::vector<float>& samples, bool flush);
    void Mix(std::vector<float>& samples);
    int Emit(const std::vector<float>& samples, bool flush);
    void Stop();

    std::vector<std::unique_ptr<IAEEffect>> m_effects;
    Formats m_formats;
    bool m_running = false;
    bool m_ended = false;

    int m_midChannels = 0;
    int m_midRate = 0;
    float m_volume = 1.0f;
    double m_tempo = 1.0;
    MixSettings m_mix;
    std::unique_ptr<AEMixSource> m_mixSource;

    SwrContext* m_input = nullptr;  // frames -> chain format; rebuilt when frames change
    int m_inputKey[3] = {-1, 0, 0};  // format, channels, rate the input converter is built for
    AVFilterGraph* m_tempoGraph = nullptr;
    AVFilterContext* m_tempoSource = nullptr;
    AVFilterContext* m_tempoSink = nullptr;
    SwrContext* m_output = nullptr;
    AVAudioFifo* m_fifo = nullptr;

    int64_t m_firstPts = INT64_MIN;  // output samples; INT64_MIN before the first frame
    int64_t m_taken = 0;             // output samples handed out
    int64_t m_mixed = 0;             // chain samples that passed the mix stage
    int64_t m_stretched = 0;         // chain samples handed to the tempo graph
};

}  // namespace QAE
