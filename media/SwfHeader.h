#pragma once
// An SWF file's own header: its frame rate and frame count (a compressed file's header inflated
// first, and only its header). Any thread; nothing is kept.

#include <string>

class SwfHeader {
public:
    // Reads the header of `path` (UTF-8). False when it is no SWF or its header cannot be read;
    // a header cut before its frame rate reads with a rate and count of 0.
    [[nodiscard]] bool Read(const std::string& path);

    double FrameRate() const { return m_frameRate; }  // pictures per second; 0 when none
    unsigned FrameCount() const { return m_frameCount; }
    // The frame count at the frame rate; 0 when either is 0.
    double Seconds() const { return m_frameRate > 0 ? m_frameCount / m_frameRate : 0; }

private:
    double m_frameRate = 0;
    unsigned m_frameCount = 0;
};
