#pragma once
// The worker's pictures as hidden files its driver makes: each is asked for by name ('N') and
// written through the path the answer gives, a descriptor of the driver's; the driver names them.
// Pages are asked for with those after them ('B'): the driver makes the next ones ahead, and
// they are taken in turn without asking. One per job; the worker's one thread. Every record of
// the job goes out through Send: a seal waits for the record after it (the next question, a
// slow page's progress, the end), and so does the progress of a page drawn in a moment, so that
// quick pages cost the driver one wake-up for all the pictures it made at once.

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "PageOutputs.h"

class RemotePageOutputs : public PageOutputs {
public:
    // Records go to `channel`; answers come on standard input, after what `input` holds.
    // `ahead`: pictures are pages, asked for with those after them.
    RemotePageOutputs(int channel, std::string& input, bool ahead)
        : m_channel(channel), m_input(input), m_ahead(ahead) {}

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
    const bool m_ahead;
    std::deque<std::pair<std::string, std::string>> m_ready;  // names and paths made ahead, in turn
    std::string m_held;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
