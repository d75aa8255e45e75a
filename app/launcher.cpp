// The program's executable. A later start hands its arguments to the running instance and ends
// here, before the toolkit, the web engine and the media libraries are mapped (loading them is
// nearly all of a start's cost). Otherwise the full program beside it takes over this process,
// with the same id and arguments, and its own single-instance lock decides as before, under the
// allocator settings it is meant to run with.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ExecutableFolder.h"
#include "HandOffClient.h"
#include "MallocTunables.h"
#include "Utf.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(win32::DecodeUtf8(argv[i]));
    if (HandOffToListeningInstance(arguments)) return 0;
    const std::string program = win32::ExecutableFolder() + PELLORA_FULL_PROGRAM_NAME;
    ::setenv("GLIBC_TUNABLES", ProgramMallocTunables(std::getenv("GLIBC_TUNABLES")).c_str(), 1);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "PelloraRODiver: %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
