// The crash-report uploader "crashupload", started by the program at start-up:
//
//   crashupload <log service base> [<report left by an earlier crash>]
//
// It first sends a report an earlier crash left behind (taken away before the transfer, so it
// is sent once), then waits on its standard input. The program hands it a report only when it
// crashes; a normal end closes the input and the uploader ends without sending. A report is
// posted as a form (fields percent-encoded) to "<base>/DoLoadLog.php"; the service's answer, or
// the transfer's error, is shown in a message box. Nothing is retried.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "CCurlHttpPost.h"
#include "CrashReportRecord.h"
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

// The report a crash left for this start, removed before it is sent.
std::string TakePendingReport(const std::filesystem::path& pending) {
    std::filesystem::path taken = pending;
    taken += ".sending." + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::rename(pending, taken, ec);
    if (ec) return "";
    std::ifstream in(taken, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(taken, ec);
    return bytes.str();
}

std::string ReadInput() {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() <= kCrashReportMaxBytes) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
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
    Upload(base, ReadInput());
    return 0;
}
