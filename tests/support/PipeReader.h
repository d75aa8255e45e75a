#pragma once
// Reads a pipe handle until every write end is closed.

#include <string>

#include "PipeApi.h"

namespace testing_support {

inline std::string ReadUntilClosed(HANDLE readEnd) {
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr)) out.append(buffer, got);
    return out;
}

}  // namespace testing_support
