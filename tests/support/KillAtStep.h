#pragma once
// For the children of kill tests: the process ends itself with SIGKILL once a listed file or
// folder reaches a given step of its making (win32::SetListingStepHook) for the given time, so
// the kill lands at that very moment, whatever the machine's load.

#include <signal.h>

#include <cstdlib>
#include <string>

#include "ProcessScratch.h"

namespace testing_support {

// `at` is "<step>" or "<step>#<occurrence>", as "folder named#2"; counted from 1.
inline void KillAtListingStep(const std::string& at) {
    static std::string step;
    static int left = 0;
    const size_t hash = at.rfind('#');
    step = at.substr(0, hash);
    left = hash == std::string::npos ? 1 : std::stoi(at.substr(hash + 1));
    win32::SetListingStepHook([](const char* done) {
        if (step == done && --left == 0) ::raise(SIGKILL);
    });
}

// The variable a kill test sets for its child: the step, as KillAtListingStep takes it.
inline constexpr char kKillAtVariable[] = "PELLORA_TEST_KILL_AT";

// In a child of a kill test: ends at the step the test named, if it named one.
inline void KillAtListingStepAsTold() {
    if (const char* at = std::getenv(kKillAtVariable)) KillAtListingStep(at);
}

}  // namespace testing_support
