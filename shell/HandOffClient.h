#pragma once
// A later instance's end of the hand-off: finds the first instance's socket, sends it one frame
// and waits for its answer. Needs nothing but the C++ runtime, so the program's launcher links it
// alone and hands over before anything heavy is loaded.

#include <sys/un.h>

#include <string>
#include <vector>

// The first instance's answer to a frame, one byte. A launch counts as handed over only once its
// list file is the first instance's (read or moved to a name of its own), so the caller may write
// a new list under the same name as soon as the launch returns.
constexpr char kHandOffTaken = 'T';
constexpr char kHandOffRefusedBusy = 'B';     // too many launches wait already
constexpr char kHandOffRefusedClosing = 'C';  // the first instance is closing

// Exit code of a later start whose launch was not handed over (refused, or no answer).
constexpr int kExitNotHandedOver = 3;

enum class HandOffResult {
    NoListener,      // nothing listens at the socket: nothing was sent
    Taken,           // the first instance has the launch
    RefusedBusy,     // refused: too many launches wait
    RefusedClosing,  // refused: the first instance is closing
    NoAnswer,        // sent, or tried to, but no answer came
};

// The socket of the running instance, in the per-user runtime folder; empty when that folder is
// unusable.
std::string HandOffSocketPath();

// `addr` for the socket at `path`; false when the path is empty or too long for it.
bool FillHandOffAddress(const std::string& path, sockaddr_un& addr);

// Sends `arguments` as one frame to the instance listening at `socketPath` and waits for its
// answer.
HandOffResult SendHandOff(const std::vector<std::wstring>& arguments, const std::string& socketPath);
// SendHandOff's answer was Taken.
bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath);

// A later start whose first instance already listens: hands `arguments` over. NoListener, having
// sent nothing, when no instance listens yet; the full start-up then decides.
HandOffResult HandOffToListeningInstance(const std::vector<std::wstring>& arguments);

// The line a later start prints on stderr when `result` did not hand its launch over; empty for
// Taken.
std::string HandOffFailureText(HandOffResult result);
