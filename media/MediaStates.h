#pragma once
// The states of the media state machine: each does one step and names the state to run next.

#include <array>
#include <cstdint>

#include "MediaStateMachine.h"

struct ConverterParams;

class StateBase {
public:
    virtual ~StateBase() = default;
    virtual int StateHandle(MediaStateMachine* machine) = 0;
    virtual int NextState() const { return m_next; }
    virtual int StateId() const = 0;

protected:
    int m_next = kStateEnd;
};

// Opens input and output, sets up streams, codecs and converters, writes the header.
class StateInit : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateInit; }

    static int InitStreams(MediaStateMachine* machine, ConverterParams* params);
    static void FixAmvAudio(MediaStateMachine* machine);
    static int CreateConverters(MediaStateMachine* machine, ConverterParams* params);
};

class StateDeMux : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateDeMux; }

    // Consecutive read failures after which the run ends with the demuxer's error.
    static constexpr int kMaxReadFailures = 1000;

private:
    void FixTimestamps(MediaStateMachine* machine, AVStream* stream, int slot);
    // Notes the demuxer's new reports of damage, and the holes each stream shows after one.
    void NoteReports(MediaStateMachine* machine, int ret);
    void MeasureReportedHole(MediaStateMachine* machine, const AVStream* stream, int slot);

    std::array<int64_t, kMediaTypeSlots> m_lastPts{};
    std::array<int64_t, kMediaTypeSlots> m_lastDts{};
    // Unknown until a packet gives one: a made-up 0 would give the first packets of a stream
    // with B-frames (whose decoding times Matroska leaves out) times after the later ones.
    std::array<int64_t, kMediaTypeSlots> m_nextDts{AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                                   AV_NOPTS_VALUE, AV_NOPTS_VALUE};
    std::array<bool, kMediaTypeSlots> m_timed{};  // a packet of the slot carried a time
    bool m_offsetSet = false;
    int64_t m_offset = 0;
    int m_coverOutput = -1;
    int m_readFailures = 0;
    uint64_t m_reportsSeen = 0;
    // Per slot, on the source's own times (µs): the latest end of its packets, and up to where
    // its holes count as damage after a report (AV_NOPTS_VALUE: none pending).
    std::array<int64_t, kMediaTypeSlots> m_packetEnd{AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                                     AV_NOPTS_VALUE};
    std::array<int64_t, kMediaTypeSlots> m_watchUntil{AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                                      AV_NOPTS_VALUE};
    int64_t m_dataEnd = 0;  // the byte after the last packet read
};

class StateDeCode : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateDeCode; }
};

class StateConvert : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateConvert; }
};

class StateEnCode : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateEnCode; }
};

class StateMux : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateMux; }
};

class StateFlush : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int StateId() const override { return kStateFlush; }

private:
    int m_cursor = -1;
};

class StateError : public StateBase {
public:
    int StateHandle(MediaStateMachine* machine) override;
    int NextState() const override { return kStateEnd; }
    int StateId() const override { return kStateError; }
};
