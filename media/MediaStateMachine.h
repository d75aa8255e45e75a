#pragma once
// One conversion of a source file into a destination file: owns every component (demuxer,
// muxer, decoders, encoders, bitstream filter, frame and audio converters) and moves one packet
// or frame at a time through its states until the trailer is written or an error ends it.
// Runs wholly on the thread that calls Run; a hook called before every state may redirect it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "EngineError.h"
#include "EngineOptions.h"

class MCAudioConvertBase;
class MCDeCoderBase;
class MCDeMuxerBase;
class MCEnCoderBase;
class MCImageConvertBase;
class MCMuxerBase;
class MediaStateMachine;
class StateBase;

enum MediaStateId : int {
    kStateInit = 0,
    kStateDeMux = 1,
    kStateDeCode = 2,
    kStateConvert = 3,
    kStateEnCode = 4,
    kStateMux = 5,
    kStateFlush = 6,
    kStateEnd = 7,
    kStateError = 8,
};

// Called before every state; may read and change the machine's state ids, slot, frame, packet
// and options, and may stop it.
class IStateMachineHook {
public:
    virtual ~IStateMachineHook() = default;
    virtual void StatePrepare(MediaStateMachine* machine) = 0;
};

class MediaStateMachine {
public:
    MediaStateMachine(const EngineOptions& options, const std::string& source, const std::string& destination);
    ~MediaStateMachine();
    MediaStateMachine(const MediaStateMachine&) = delete;
    MediaStateMachine& operator=(const MediaStateMachine&) = delete;

    // The code of `error` (0 when nothing was recorded, also after Stop).
    int Run();
    // Ends the loop after the current state; aborts the decoders.
    void Stop();

    MCDeMuxerBase* demuxer = nullptr;
    MCMuxerBase* muxer = nullptr;
    std::array<AVStream*, kMediaTypeSlots> inputStreams{};
    std::array<AVStream*, kMediaTypeSlots> outputStreams{};
    std::array<MCEnCoderBase*, kMediaTypeSlots> encoders{};
    std::array<MCDeCoderBase*, kMediaTypeSlots> decoders{};
    std::array<AVBSFContext*, kMediaTypeSlots> bitstreamFilters{};
    std::array<bool, kMediaTypeSlots> filterPackets{};
    std::array<bool, kMediaTypeSlots> streamCopy{};
    MCImageConvertBase* frameConverter = nullptr;
    MCAudioConvertBase* audioConverter = nullptr;
    EngineOptions options;
    int slotIndex = -1;
    int previousState = kStateError;
    int currentState = kStateInit;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVSubtitle subtitle{};
    std::string source;
    std::string destination;
    EngineError error;
    int64_t startTime = 0;  // µs
    int64_t position = 0;   // µs
    // Per slot: end of the latest decoded or copied frame (µs, on the packets' time scale), and
    // the time of the packets its decoder refused (data that never reaches the output).
    std::array<int64_t, kMediaTypeSlots> reachedUs{AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                                   AV_NOPTS_VALUE};
    std::array<int64_t, kMediaTypeSlots> lostUs{};
    // Per slot, on the source's own times (µs): the holes in the stream's times that followed a
    // report of damage from the demuxer (data it skipped), and where the stream stopped for good
    // after one (AV_NOPTS_VALUE: it went on, or nothing was reported).
    std::array<int64_t, kMediaTypeSlots> skippedUs{};
    std::array<int64_t, kMediaTypeSlots> skippedFromUs{AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                                       AV_NOPTS_VALUE};
    // Where the data would have ended (µs, on the source's own times) when it ended in damage
    // the demuxer reported: the bytes left after the last packet, at the rate of those before.
    // For sources that state no end (MPEG-TS); AV_NOPTS_VALUE otherwise.
    int64_t unreadEndUs = AV_NOPTS_VALUE;
    int64_t bytesRead = 0;
    int64_t sourceSize = 0;
    bool running = true;
    IStateMachineHook* hook = nullptr;  // not owned
    std::map<int, std::unique_ptr<StateBase>> states;
};

// The slot of a media type, -1 for none.
int SlotOfStream(const MediaStateMachine& machine, int streamIndex);
