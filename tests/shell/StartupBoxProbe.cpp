// A program for the start-up box's tests: shows the box as start-up does before any window of
// the program exists, with its title from the first argument, and ends once it is answered.
#include <string>

#include "StartupMessage.h"
#include "Utf.h"

int main(int argc, char** argv) {
    const std::wstring title = win32::DecodeUtf8(argc > 1 ? argv[1] : "StartupBoxProbe");
    ShowStartupMessage(L"a start-up failure", title);
    return 0;
}
