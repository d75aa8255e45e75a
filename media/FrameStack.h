#pragma once
// Decoded frames kept last-in-first-out so a stream can be played backwards: audio frames are
// stored with their samples reversed, and each frame comes back with its time mirrored against
// the latest time pushed. Owned by its user; one thread.

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;

class FrameStack {
public:
    FrameStack() = default;
    ~FrameStack() { clear(); }
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;

    // Moves the frame's references in. 0 or AVERROR(ENOMEM).
    int push(AVFrame* frame);
    // The newest frame, pts = latest - its pts. 0 or AVERROR_EOF when empty.
    int pop(AVFrame* out);
    void clear();
    size_t size() const { return m_frames.size(); }

private:
    std::vector<AVFrame*> m_frames;
    int64_t m_latest = 0;
};
