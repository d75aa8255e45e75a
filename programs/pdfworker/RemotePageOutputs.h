#pragma once
// The worker's pictures as hidden files its driver makes: each is asked for by name ('N') and
// written through the path the answer gives, a descriptor of the driver's; the driver names them.
// One per job; the worker's one thread. Every record of the job goes out through Send: a seal
// waits for the record after it (the page's progress, the next name, the end), and so does the
// progress of a page drawn in a moment, so that a page costs the driver one wake-up, not three.

#include <chrono>
#include <string>
#include <string_view>

#include "PageOutputs.h"

class RemotePageOutputs : public PageOutputs {
public:
    // Records go to `channel`; answers come on standard input, after what `input` holds.
    RemotePageOutputs(int channel, std::string& input) : m_channel(channel), m_input(input) {}

    std::wstring Begin(const std::wstring& name) override;
    void Seal() override;
    // Writes the record, after what is still held.
    void Send(char type, std::string_view payload);
    // The run's progress after a page: held for the next record when the page took only a moment
    // since the progress before it.
    void SendProgress(std::string_view percent);

private:
    const int m_channel;
    std::string& m_input;
    std::string m_held;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
