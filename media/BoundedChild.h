#pragma once
// Runs work in a forked child whose memory and time are bounded, and collects the bytes it
// writes back: for a library that trusts what a file states (MediaInfo allocates and loops by
// its header's sizes), a runaway is the child's, killed at its bound, never the program's.
// Called on any thread, which waits for the child.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class BoundedChild {
public:
    // `work` runs alone in the child and writes its answer to the descriptor it is given; the
    // child may grow by `memory` bytes of address space over what the caller's process holds
    // and must end within `deadline`. True with the answer when the child ended normally; false
    // when it could not start, crashed, ran out of memory or was killed at the deadline.
    [[nodiscard]] static bool Run(const std::function<void(int fd)>& work, uint64_t memory,
                                  std::chrono::milliseconds deadline, std::string& answer);
};
