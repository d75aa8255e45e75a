#pragma once
// The reverse-output hook: reads the source backwards in windows (seek before the window's end,
// decode up to it onto frame stacks), then pops the stacks newest first into the converters and
// encoders, so the output plays backwards. Owned by the converter, on the machine's thread.

#include <array>
#include <cstdint>
#include <string>

#include "FrameStack.h"
#include "MediaStateMachine.h"

class MediaConverter;

class UpEndHook : public IStateMachineHook {
public:
    explicit UpEndHook(MediaConverter* owner) : m_owner(owner) {}
    void StatePrepare(MediaStateMachine* machine) override;

    // A window that would need more decoded pictures or samples than this fails the run.
    static constexpr int64_t kMaxWindowBytes = 6442450944LL;

private:
    void TakeDecodedFrame(MediaStateMachine* m);
    bool WindowTooLarge(const MediaStateMachine* m, int64_t t) const;
    void DrainNextDecoder(MediaStateMachine* m);
    void PopStacks(MediaStateMachine* m);
    void StartWindow(MediaStateMachine* m);

    MediaConverter* m_owner;
    int64_t m_windowStart = INT64_MAX;  // µs
    int64_t m_windowEnd = INT64_MAX;
    int m_finishedSlots = 0;
    int m_drainCursor = -1;
    bool m_done = false;
    std::array<bool, kMediaTypeSlots> m_reached{};
    int m_progressCountdown = 0;
    FrameStack m_videoStack;
    FrameStack m_audioStack;
    std::wstring m_name;
    bool m_skipNextAudio = false;
};
