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
constexpr char kHandOffRefusedNoList = 'L';   // the list named is no regular file there, or no plain name

// Exit code of a later start whose launch was not handed over (refused, no list to hand over,
// or no answer).
constexpr int kExitNotHandedOver = 3;

enum class HandOffResult {
    NoListener,      // nothing listens at the socket: nothing was sent
    Taken,           // the first instance has the launch
    RefusedBusy,     // refused: too many launches wait
    RefusedClosing,  // refused: the first instance is closing
    RefusedNoList,   // refused: no list file of that name to take
    NoAnswer,        // sent, or tried to, but no answer came
};

// A bare file name: not empty, no '/', '\' or ':', no "..". Only such names are read or
// deleted, so nothing a peer sends reaches a file outside the temporary folder.
bool IsPlainListFileName(const std::wstring& name);

// The socket of the running instance, in the per-user runtime folder; empty when that folder is
// unusable.
std::string HandOffSocketPath();

// `addr` for the socket at `path`; false when the path is empty or too long for it.
bool FillHandOffAddress(const std::string& path, sockaddr_un& addr);

// Sends `arguments` as one frame to the instance listening at `socketPath` and waits for its
// answer.
HandOffResult SendHandOff(const std::vector<std::wstring>& arguments, const std::string& socketPath);

// The folder of the launches' list files, the data folder's temp/, ending in '/'; empty without a
// home.
std::string HandOffListFolder();

// Hands a launch over. When `arguments` name a regular list file in `listFolder`, it is moved,
// never replacing anything, to a hidden name of this process's own there, and the frame names
// that; the first instance takes it by moving it on. Without an answer that says taken it is moved
// back under its own name: when nothing is left to move, the first instance's move came first and
// the launch is taken. So a list is taken only while its launcher waits, and the result is what
// happened. `keptAs` gets the path the list was left under when its own name was taken meanwhile.
HandOffResult HandOffLaunch(const std::vector<std::wstring>& arguments, const std::string& socketPath,
                            const std::string& listFolder, std::string* keptAs = nullptr);

// SendHandOff's answer was Taken.
bool HandOffToFirstInstance(const std::vector<std::wstring>& arguments, const std::string& socketPath);

// A later start whose first instance already listens: hands `arguments` over (HandOffLaunch, from
// HandOffListFolder). NoListener, having sent nothing, when no instance listens yet; the full
// start-up then decides.
HandOffResult HandOffToListeningInstance(const std::vector<std::wstring>& arguments, std::string* keptAs = nullptr);

// The lines a later start prints on stderr when `result` did not hand its launch over, with the
// path its list was kept under when it could not go back under its name; empty for Taken.
std::string HandOffFailureText(HandOffResult result, const std::string& keptAs = {});
