// The program's executable. A later start hands its arguments to the running instance and ends
// here, before the toolkit, the web engine and the media libraries are mapped (loading them is
// nearly all of a start's cost). Otherwise the full program beside it takes over this process,
// with the same id, arguments and environment, and its own single-instance lock decides as before.

#include <unistd.h>

#include <cerrno>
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
    if (HandOffToListeningInstance(arguments)) return 0;
    const std::string program = win32::ExecutableFolder() + PELLORA_FULL_PROGRAM_NAME;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "PelloraRODiver: %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
