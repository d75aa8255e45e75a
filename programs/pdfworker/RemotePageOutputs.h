#pragma once
// The worker's pictures as hidden files its driver makes: each is asked for by name ('N') and
// written through the path the answer gives, a descriptor of the driver's; the driver names them.
// One per job; the worker's one thread.

#include <string>

#include "PageOutputs.h"

class RemotePageOutputs : public PageOutputs {
public:
    // Records go to `channel`; answers come on standard input, after what `input` holds.
    RemotePageOutputs(int channel, std::string& input) : m_channel(channel), m_input(input) {}

    std::wstring Begin(const std::wstring& name) override;
    void Seal() override;

private:
    const int m_channel;
    std::string& m_input;
};
