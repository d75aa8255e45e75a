#pragma once
// The audio-effect library's C++ interface as the engine calls it (namespace QAE): argument
// bags, effects and the linker, an effect chain that takes and gives FFmpeg audio frames.
// An object belongs to one thread at a time; separate objects may be used on separate threads.

#include <cstdint>

struct AVFrame;

namespace QAE {

// Named values handed to an effect. A name holds one value; setting it again replaces the value
// and its kind.
class IAEArg {
public:
    virtual ~IAEArg() = default;
    // Replaces every value of this bag with those of `other` (null: the bag becomes empty).
    virtual void CopyFrom(const IAEArg* other) = 0;

    virtual void SetInt(const char* name, int value) = 0;
    virtual void SetFloat(const char* name, float value) = 0;
    virtual void SetBool(const char* name, bool value) = 0;
    // The text is copied; null is stored as empty text.
    virtual void SetString(const char* name, const char* value) = 0;
    virtual void SetInt64(const char* name, int64_t value) = 0;

    // False, leaving `out` alone, when the name is absent or holds a value of another kind.
    virtual bool GetInt(const char* name, int* out) const = 0;
    virtual bool GetFloat(const char* name, float* out) const = 0;
    virtual bool GetBool(const char* name, bool* out) const = 0;
    // The pointer stays valid until the value is replaced or the bag is released.
    virtual bool GetString(const char* name, const char** out) const = 0;
    virtual bool GetInt64(const char* name, int64_t* out) const = 0;
    virtual int Count() const = 0;
};

// Effect types the library has. Arguments by name:
//   0 format:  int "chnl_out" (channel count), "smplr_out" (rate), "fmt_out" (FFmpeg sample
//              format); -1 keeps the input's.
//   2 mix:     text "mix_file_name", bool "mix_repeat" (loop the file), int64 "mix_start" and
//              "mix_nmb" (start and length in microseconds of output time), int
//              "mix_volume_dst" (the file's volume in percent) and "mix_volume_src" (the
//              chain's own audio in percent).
//   5 tempo:   float "sox_ratio" (speed factor; the pitch stays).
//   6 volume:  float "volume_ratio" (sample factor).
enum AEEffectType : int {
    AE_EFFECT_FORMAT = 0,
    AE_EFFECT_MIX = 2,
    AE_EFFECT_TEMPO = 5,
    AE_EFFECT_VOLUME = 6,
};

// The library's sample-format codes: FFmpeg's AVSampleFormat values.
using AESmplFmt = int;

// One effect of a chain; its arguments are read when the chain starts.
class IAEEffect {
public:
    virtual ~IAEEffect() = default;
    virtual AEEffectType Type() const = 0;
    // The effect's own bag; owned by the effect.
    virtual IAEArg* Arg() = 0;
};

// The frame side of a linker.
class IAEFrameLink {
public:
    virtual ~IAEFrameLink() = default;
    // Takes the frame's data (the frame is left empty). `port` is 0. 0 or a negative FFmpeg
    // error code.
    virtual int PushFrame(int port, AVFrame* frame) = 0;
    // A new frame with room for `samples` samples in the output format, or null when fewer are
    // buffered and `partial` is false (or when nothing is buffered). A partial take fills what
    // it has and pads the rest with silence; nb_samples counts the real samples. Its pts counts
    // samples of the output rate from the first pushed frame's time. Free it with
    // av_frame_free.
    virtual AVFrame* TakeFrame(int samples, bool partial) = 0;
};

// The chain side of a linker.
class IAEChain {
public:
    virtual ~IAEChain() = default;
    // The chain takes the effect in every case (freed with the linker). 0, or -1 when the chain
    // already runs or the effect is null.
    virtual int AddEffect(int port, IAEEffect* effect) = 0;
    virtual int SetFormats(int port, AESmplFmt inFormat, int inChannels, int inRate,
                           AESmplFmt outFormat, int outChannels, int outRate) = 0;
    // Output samples ready to be taken.
    virtual int BufferedSamples() const = 0;
    // true: starts the chain (0, or non-zero when it cannot start: bad formats, a mix file that
    // cannot be read). false: end of input; what the effects and the resampler still hold
    // becomes buffered output.
    virtual int Run(bool start) = 0;
};

class IAELinkerFfmpeg : public IAEFrameLink, public IAEChain {};

// A new, empty bag; release it with __releaseArg.
IAEArg* __gnrArg();
// Frees the bag and nulls the caller's pointer; null or a pointer to null does nothing.
void __releaseArg(IAEArg** arg);

// A new, empty chain; release it with __releaseLinker.
IAELinkerFfmpeg* __gnrLinkerFfmpeg();
// Frees the chain with its effects and nulls the caller's pointer.
void __releaseLinker(IAELinkerFfmpeg** linker);
// A new effect of that type; null for a type the library does not have. An effect that is never
// added to a chain is freed with delete.
IAEEffect* __gnrEffect(AEEffectType type);
// The library's code for an FFmpeg sample format (the same value).
AESmplFmt __FffmtToAefmt(int ffmpegFormat);

}  // namespace QAE
