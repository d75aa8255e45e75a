#pragma once
// A later instance's end of the hand-off: finds the first instance's socket and sends it one
// frame. Needs nothing but the C++ runtime, so the program's launcher links it alone and hands
// over before anything heavy is loaded.

#include <sys/un.h>

#include <string>
#include <vector>

// The socket of the running instance, in the per-user runtime folder; empty when that folder is
// unusable.
std::string HandOffSocketPath();

// `addr` for the socket at `path`; false when the path is empty or too long for it.
bool FillHandOffAddress(const std::string& path, sockaddr_un& addr);

// Sends `arguments` as one frame to the instance listening at `socketPath`. True when every
// byte was written.
bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath);

// A later start whose first instance already listens: hands `arguments` over and returns true.
// False, having sent nothing, when no instance listens yet; the full start-up then decides.
bool HandOffToListeningInstance(const std::vector<std::wstring>& arguments);
