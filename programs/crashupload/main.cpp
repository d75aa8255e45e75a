// The crash-report uploader "crashupload", started by the program at start-up:
//
//   crashupload <log service base> [<report left by an earlier crash>]
//
// It first sends a report an earlier crash left behind (taken away before the transfer, so it
// is sent once; only a regular file no larger than a report, never read through a link), then
// waits on its standard input. The program hands it a report only when it crashes; a normal
// end closes the input and the uploader ends without sending. A report is
// posted as a form (fields percent-encoded) to "<base>/DoLoadLog.php"; the service's answer, or
// the transfer's error, is shown in a message box. Nothing is retried.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "CCurlHttpPost.h"
#include "CrashReportRecord.h"
#include "ScopedFd.h"
#include "StartupMessage.h"
#include "UrlCoding.h"
#include "Utf.h"

namespace {

constexpr const char* kLogPath = "/DoLoadLog.php";

std::string LogAddress(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kLogPath;
}

void Upload(const std::string& base, const std::string& bytes) {
    std::map<std::string, std::string> fields;
    if (!DecodeCrashReport(bytes, &fields)) {
        if (!bytes.empty()) std::fputs("crashupload: incomplete crash report dropped\n", stderr);
        return;
    }
    const std::string address = LogAddress(base);
    CCurlHttpPost post(address.c_str(), 0, 0, 0);
    post.Init();
    post.SetBody(BuildFormBody(fields));
    if (post.Prepare() && post.Execute()) {
        ShowStartupMessage(win32::DecodeUtf8(post.Response()), L"提示");
        return;
    }
    ShowStartupMessage(post.GetErrorText(), L"错误");
}

// What `fd` holds, read until its end or until more than a report can hold has come.
std::string ReadBounded(int fd) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() <= kCrashReportMaxBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

// The report a crash left for this start, removed before it is sent. Only a regular file no
// larger than a report is read: a link (to a device, say), a FIFO or anything larger put under
// the name is dropped unread, so it can neither block the uploader nor fill its memory.
std::string TakePendingReport(const std::filesystem::path& pending) {
    std::filesystem::path taken = pending;
    taken += ".sending." + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::rename(pending, taken, ec);
    if (ec) return "";
    const win32::ScopedFd fd(::open(taken.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    const bool readable = fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<uintmax_t>(st.st_size) <= kCrashReportMaxBytes;
    std::string bytes = readable ? ReadBounded(fd.get()) : "";
    if (!readable || bytes.size() > kCrashReportMaxBytes) {
        std::fputs("crashupload: the pending report is not a regular file of a report's size; dropped\n", stderr);
        bytes.clear();
    }
    std::filesystem::remove(taken, ec);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc < 2) {
        std::fputs("usage: crashupload <log service base> [<pending report>]\n", stderr);
        return 2;
    }
    const std::string base = argv[1];
    if (argc >= 3) Upload(base, TakePendingReport(argv[2]));
    Upload(base, ReadBounded(STDIN_FILENO));
    return 0;
}
