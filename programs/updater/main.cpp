// The updater "DeZe". The program never replaces its own files, and this updater downloads and
// runs nothing: it records the switches it was started with and opens the product's download
// page (the "/urlbasemain" address) with the desktop's opener, so the user installs the new
// version through the system's own means.
//
//   DeZe /appfile=<exe> /oversea=0 /ppid=<pid> /urlbasemain=<address> /verinfo=<text>
//
// Each switch is one argument, so a value can never add a switch. Exit codes: 0 the page was
// handed to the opener, 1 no web address to open, 2 the opener could not be started.

#include <fcntl.h>
#include <unistd.h>

#include <json/json.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramFolders.h"
#include "Shell.h"
#include "Utf.h"
#include "WebAddress.h"

namespace {

constexpr const char* kLogName = "updater.log";
constexpr const char* kPageSwitch = "/urlbasemain=";

// The value of the first "key=value" argument with `prefix` (which includes the '=').
std::string SwitchValue(const std::vector<std::string>& args, const std::string& prefix) {
    for (const std::string& arg : args) {
        if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
    }
    return "";
}

// Appends the argument vector as one JSON array line to the data folder's updater.log, so a
// value holding quotes or line breaks stays one element.
void RecordArguments(const std::vector<std::string>& args) {
    EnsureDataFolders();
    const std::string folder = win32::PathToNative(GetDataDir().str());
    if (folder.empty()) return;
    Json::Value line(Json::arrayValue);
    for (const std::string& arg : args) line.append(arg);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, line) + "\n";
    const int fd = ::open((folder + kLogName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // One write per line: two updaters sharing the file never interleave inside a line.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "updater: %s not fully written\n", kLogName);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::vector<std::string> args(argv + 1, argv + argc);
    RecordArguments(args);
    const std::wstring page = win32::DecodeUtf8(SwitchValue(args, kPageSwitch));
    if (!IsOpenableWebAddress(page)) {
        std::fprintf(stderr, "updater: no http or https download page given\n");
        return 1;
    }
    const auto result = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        std::fprintf(stderr, "updater: the desktop's opener could not be started (%d)\n", static_cast<int>(result));
        return 2;
    }
    return 0;
}
