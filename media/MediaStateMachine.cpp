/*
 * Drives a conversion as a loop over state objects: each works on the machine's shared packet,
 * frame and slot, then names its successor. The constructor registers the states and allocates the
 * packet; the destructor frees the components the states work with. Stop takes effect between two
 * states.
 */
#include "MediaStateMachine.h"

#include "MCAudioConvertBase.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCImageConvertBase.h"
#include "MCMuxerBase.h"
#include "MediaStates.h"

MediaStateMachine::MediaStateMachine(const EngineOptions& opts, const std::string& src, const std::string& dst)
    : options(opts), packet(av_packet_alloc()), source(src), destination(dst) {
    subtitle.pts = AV_NOPTS_VALUE;
    states[kStateInit] = std::make_unique<StateInit>();
    states[kStateDeMux] = std::make_unique<StateDeMux>();
    states[kStateDeCode] = std::make_unique<StateDeCode>();
    states[kStateConvert] = std::make_unique<StateConvert>();
    states[kStateEnCode] = std::make_unique<StateEnCode>();
    states[kStateMux] = std::make_unique<StateMux>();
    states[kStateFlush] = std::make_unique<StateFlush>();
    states[kStateError] = std::make_unique<StateError>();
}

MediaStateMachine::~MediaStateMachine() {
    for (int i = 0; i < kMediaTypeSlots; ++i) {
        delete decoders[i];
        delete encoders[i];
    }
    delete muxer;  // an output without its trailer is closed as it stands
    delete demuxer;
    delete frameConverter;
    delete audioConverter;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avsubtitle_free(&subtitle);
    states.clear();
    for (AVBSFContext*& filter : bitstreamFilters) av_bsf_free(&filter);
}

int MediaStateMachine::Run() {
    while (running) {
        if (hook) hook->StatePrepare(this);
        // Tested after the hook, which may still redirect a finished run; kStateEnd has no entry
        // in the map, so at() would throw for it.
        if (currentState == kStateEnd) break;
        StateBase* state = states.at(currentState).get();
        state->StateHandle(this);
        currentState = state->NextState();
        // Set after the handler ran, so that it still saw its predecessor: StateDeCode sends a
        // packet only when coming from kStateDeMux or kStateFlush.
        previousState = state->StateId();
    }
    return error.code;
}

void MediaStateMachine::Stop() {
    for (MCDeCoderBase* decoder : decoders) {
        if (decoder) decoder->Abort();
    }
    running = false;
}

int SlotOfStream(const MediaStateMachine& machine, int streamIndex) {
    for (int i = 0; i < kMediaTypeSlots; ++i) {
        if (machine.inputStreams[i] && machine.inputStreams[i]->index == streamIndex) return i;
    }
    // StateDeMux drops packets of such a stream and reads on.
    return -1;
}
