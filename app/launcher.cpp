// The program's executable. A later start hands its arguments to the running instance and ends
// here, before the toolkit, the web engine and the media libraries are mapped (loading them is
// nearly all of a start's cost). Otherwise the full program beside it takes over this process,
// with the same id, arguments and environment, and its own single-instance lock decides as before.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ExecutableFolder.h"
#include "HandOffClient.h"
#include "Utf.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(win32::DecodeUtf8(argv[i]));
    // An end signal waits, blocked, until the launch's list is either the running instance's or
    // back under its name, so what this start reports is what happened. While the full program
    // loads, the signal waits for its handler, which closes it cleanly; the default action would
    // leave the splash and its socket behind.
    sigset_t ends;
    sigemptyset(&ends);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ends, signal);
    ::sigprocmask(SIG_BLOCK, &ends, nullptr);
    // Returns once the running instance has taken the launch's list, or it is the caller's again.
    std::string keptAs;
    const HandOffResult handed = HandOffToListeningInstance(arguments, &keptAs);
    if (handed == HandOffResult::Taken) return 0;
    if (handed != HandOffResult::NoListener) {
        std::fputs(HandOffFailureText(handed, keptAs).c_str(), stderr);
        return kExitNotHandedOver;
    }
    const std::string program = win32::ExecutableFolder() + PELLORA_FULL_PROGRAM_NAME;
    ::execv(program.c_str(), argv);
    ::sigprocmask(SIG_UNBLOCK, &ends, nullptr);
    std::fprintf(stderr, "PelloraRODiver: %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
