/*
 * Checks the way of a crash report from the dying process to the log server. Most tests write a
 * settings file that names a loopback server, run the probe program in a given mode, and then look
 * at the requests received, the captured output and the pending report file. One test starts the
 * uploader directly on files of various kinds, and the last one checks the record format in
 * memory. The pending file links the runs: a crash can leave it behind, and a later start sends it
 * and takes it away.
 */
#include "CBLLDumpCatchUpload.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ChildProgram.h"
#include "DescriptorProbe.h"
#include "LoopbackHttpServer.h"
#include "OfflineServices.h"
#include "ScopedEnv.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

namespace {

// Every "%XX" decoded (the form encodes all but letters, digits and "*-._").
std::string PercentDecoded(const std::string& text) {
    // Turns "a%26b%3Dc%20d" into "a&b=c d". A '%' without two characters after it is copied as it
    // stands, and std::stoi throws when the first of the two is no hex digit.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The form's fields, decoded.
// The running system as uname tells it: system, release, machine.
std::string SystemName() {
    // The tests run on the same machine as the probe, so this text must equal the SysName part of
    // the report.
    utsname u{};
    if (uname(&u) != 0) return "unknown";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

// A well-formed report whose exception field holds `exceptionBytes` bytes.
std::string ReportOf(size_t exceptionBytes) {
    // A report is a header line, then for each field its name, its length in bytes and its value
    // on lines of their own, then END. The length is taken from the string, so the report stays
    // well-formed at whatever size the caller asks for. The empty uid has length 0 and an empty
    // value line.
    const std::string exception(exceptionBytes, 'x');
    return "PELLORA-CRASH-REPORT 1\nexception\n" + std::to_string(exception.size()) + "\n" + exception +
           "\nmcode\n1\nm\nuid\n0\n\nvform\n1\nv\nEND\n";
}

// Runs the uploader on `pending` with nothing on its input and its address space capped, so a
// reader without bound fails instead of taking the machine's memory. Its exit status; -1 when it
// did not exit normally, -2 when it was still running after a generous deadline (then killed).
int RunUploader(const std::string& base, const fs::path& pending) {
    // Built before the fork, so the child makes nothing but system calls between fork and exec.
    const std::string program = std::string(PELLORA_PROGRAM_DIR) + "/crashupload";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 1 << 30 bytes is 1 GiB, set as both the soft and the hard limit. The limit survives exec
        // and so binds the uploader itself.
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        // Reading /dev/null gives end of file at once, and what is written to it vanishes.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), base.c_str(), pending.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) return -1;
    return testing_support::WaitWithDeadline(pid, 30);
}

// Splits at '&' and '=' before decoding, so an encoded separator inside a value cannot split it:
// "uid=a%26b" gives uid the value "a&b". A piece without '=' is skipped, and a repeated name keeps
// its last value.
std::map<std::string, std::string> FormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // The last piece has no '&' after it, so end becomes the body's size and at moves one past it,
    // which ends the loop. "a=1&b=2" has 7 characters and is read at 0 and 4; at is then 8.
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) fields[pair.substr(0, eq)] = PercentDecoded(pair.substr(eq + 1));
        at = end + 1;
    }
    return fields;
}

class CBLLDumpCatchUploadTest : public ::testing::Test {
protected:
    // The user id holds '&', '=' and a space on purpose, as these would break the form if they
    // were sent unescaped. The address is widened character by character, which is right for plain
    // ASCII only.
    void WriteSettings(const std::string& logBase) {
        testing_support::WriteServicesIni(
            m_home, L"[BUILD]\r\nLogServiceBase=" + std::wstring(logBase.begin(), logBase.end()) +
                        L"\r\n[USER]\r\nLoggedIn=1\r\nUserId=a&b=c d\r\n");
    }
    // Runs the probe; returns once it and the uploader it started have both ended (they share
    // its output). `output` gets their lines.
    int RunProbe(const char* mode, std::string* output, const std::string& programFolder = PELLORA_PROGRAM_DIR) {
        return testing_support::RunProgramCapture({PELLORA_CRASH_PROBE, mode, programFolder}, *output);
    }
    // Some tests write this same file by its path relative to the data home, so the two must go on
    // naming one place.
    fs::path Pending() const { return testing_support::ServicesDataFolder(m_home) / "crash-report.pending"; }

    testing_support::ScopedNoProxy m_noProxy;
    testing_support::ScopedDataHome m_home;
    testing_support::ScopedEnv m_headless{"PELLORA_HEADLESS", std::string("1")};
};

TEST_F(CBLLDumpCatchUploadTest, ACrashPostsOneEscapedReportFromOutsideTheProcess) {
    // The code is the signal number as eight hex digits: 11 gives 0000000b and 6 gives 00000006.
    const struct {
        const char* mode;
        const char* text;
        const char* code;
    } kCases[] = {
        {"segv", "signal 11 (SIGSEGV)", "0000000b"},
        {"threads", "signal 11 (SIGSEGV)", "0000000b"},  // two threads crash at once: still one
        {"abort", "signal 6 (SIGABRT)", "00000006"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        // A new server for each mode makes the count of one request hold for that crash alone.
        LoopbackHttpServer server;
        server.SetReply("/DoLoadLog.php", HttpReply::Answer(200, "日志已收到"));
        // The base ends in a slash here, yet the target checked below must have just one.
        WriteSettings(server.BaseUrl() + "/");
        std::string output;
        EXPECT_EQ(RunProbe(c.mode, &output), -1) << "the crash still ends the process";
        ASSERT_EQ(server.RequestCount(), 1u) << output;
        const testing_support::HttpRequest request = server.Requests()[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/DoLoadLog.php");
        // Looks at the raw body, where the escapes are still visible. The '&' on both sides shows
        // that uid is neither the first nor the last field.
        EXPECT_NE(request.body.find("&uid=a%26b%3Dc%20d&"), std::string::npos) << request.body;
        const std::map<std::string, std::string> fields = FormFields(request.body);
        // An unescaped '&' before another '=' would show up here as an extra field.
        ASSERT_EQ(fields.size(), 4u) << request.body;
        EXPECT_EQ(fields.at("uid"), "a&b=c d");
        EXPECT_EQ(fields.at("vform"), "285_305_099");
        EXPECT_EQ(fields.at("mcode").size(), 32u);
        const std::string& exception = fields.at("exception");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(exception.rfind(std::string(c.text) + "ExceptionCode:0x" + c.code + ",ExceptionFlags:0x", 0), 0u)
            << exception;
        EXPECT_NE(exception.find(",SysName:" + SystemName() + ",ExceptionAddress:"), std::string::npos) << exception;
        EXPECT_NE(exception.find(",NumberParameters:0x00000000\n\n\n"), std::string::npos) << exception;
        // The server's answer must come back to the user as the text of a message.
        EXPECT_NE(output.find("提示: 日志已收到"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(Pending()));
    }
}

TEST_F(CBLLDumpCatchUploadTest, NormalEndOrNoNetworkSendsNothingFurther) {
    LoopbackHttpServer server;
    WriteSettings(server.BaseUrl());
    std::string output;
    EXPECT_EQ(RunProbe("exit", &output), 0);
    EXPECT_EQ(server.RequestCount(), 0u);

    // Nothing accepts connections at this address, so the uploader has to report an error, and it
    // must still take the report away.
    testing_support::RefusingPort down;
    WriteSettings(down.Url("/"));
    output.clear();
    EXPECT_EQ(RunProbe("segv", &output), -1);
    EXPECT_NE(output.find("错误: "), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(Pending())) << "a failed transfer is not retried";
}

TEST_F(CBLLDumpCatchUploadTest, AReportLeftByACrashIsSentOnceAtTheNextStart) {
    // The writer fills memory owned by the caller, so the buffer has to outlive it.
    char bytes[kCrashReportMaxBytes];
    CrashReportWriter report(bytes, sizeof(bytes));
    report.Begin();
    report.AppendField("exception", "signal 7 (SIGBUS)");
    report.AppendField("mcode", "m");
    report.AppendField("uid", "");
    report.AppendField("vform", "v");
    report.End();
    // Only the Size() bytes written go into the file, not the rest of the buffer.
    m_home.dir().WriteFile("data/ZoVIRAzovezidEr/crash-report.pending", std::string(bytes, report.Size()));

    LoopbackHttpServer server;
    WriteSettings(server.BaseUrl());
    std::string output;
    EXPECT_EQ(RunProbe("exit", &output), 0);
    ASSERT_EQ(server.RequestCount(), 1u) << output;
    // The fields keep the order in which they were appended, and the empty uid is sent as "uid="
    // instead of being dropped. Space becomes %20 and the brackets %28 and %29.
    EXPECT_EQ(server.Requests()[0].body, "exception=signal%207%20%28SIGBUS%29&mcode=m&uid=&vform=v");
    EXPECT_FALSE(fs::exists(Pending()));
    output.clear();
    // The server still runs, so a report sent a second time would raise the count to 2.
    EXPECT_EQ(RunProbe("exit", &output), 0);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(CBLLDumpCatchUploadTest, OnlyARegularReportOfAReportsSizeIsReadAndSent) {
    const fs::path fifo = m_home.dir().path() / "fifo";
    // No one ever writes to this FIFO. A plain blocking open for reading would hang on it, and
    // RunUploader would then return -2 instead of 0.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path regular = m_home.dir().path() / "report";
    m_home.dir().WriteFile("report", ReportOf(10));
    // Each case puts one thing at the pending path and names the number of requests it may cause.
    // In the oversized case the exception value alone has kCrashReportMaxBytes bytes, so the lines
    // around it push the file past the limit.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> place;
        size_t sent;
    } kCases[] = {
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 0},
        {"link to a FIFO", [&](const fs::path& p) { fs::create_symlink(fifo, p); }, 0},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 0},
        {"link to a report", [&](const fs::path& p) { fs::create_symlink(regular, p); }, 0},
        {"larger than a report can be",
         [&](const fs::path&) { m_home.dir().WriteFile("data/ZoVIRAzovezidEr/crash-report.pending", ReportOf(kCrashReportMaxBytes)); },
         0},
        {"report",
         [&](const fs::path&) { m_home.dir().WriteFile("data/ZoVIRAzovezidEr/crash-report.pending", ReportOf(10)); },
         1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.SetReply("/DoLoadLog.php", HttpReply::Answer(200, "ok"));
        // create_symlink and mkfifo do not make missing parent folders. From the second case on
        // the folder exists, which is no error here.
        fs::create_directories(Pending().parent_path());
        // Relies on the uploader having removed the previous case's entry, as a link or FIFO
        // cannot be made over an existing name.
        c.place(Pending());
        EXPECT_EQ(RunUploader(server.BaseUrl(), Pending()), 0) << "ends by itself";
        EXPECT_EQ(server.RequestCount(), c.sent);
        std::error_code ec;
        // symlink_status looks at the link itself. A plain exists would follow it and take a
        // dangling link for a removed one.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Pending(), ec))) << "taken away, sent or not";
        EXPECT_TRUE(fs::exists(regular)) << "a linked file is left alone";
    }
}

TEST_F(CBLLDumpCatchUploadTest, WithoutTheUploaderTheReportWaitsPrivatelyForTheNextStart) {
    // A program folder with the plug-ins but no uploader.
    const fs::path folder = m_home.dir().path() / "program";
    fs::create_directories(folder);
    for (const char* plugin : {"vip.so", "tovu.so", "catchhelper.so"}) {
        // Links to the real plug-ins let the probe run from this folder, while crashupload is left
        // out.
        fs::create_symlink(fs::path(PELLORA_PROGRAM_DIR) / plugin, folder / plugin);
    }
    LoopbackHttpServer server;
    WriteSettings(server.BaseUrl());
    std::string output;
    EXPECT_EQ(RunProbe("segv", &output, folder.string()), -1);
    EXPECT_EQ(server.RequestCount(), 0u);
    ASSERT_TRUE(fs::exists(Pending()));
    // Exactly mode 0600: the report holds the user id, so group and others get no access.
    EXPECT_EQ(fs::status(Pending()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    output.clear();
    // This run uses the default program folder, which has the uploader, so the waiting report goes
    // out although nothing crashes now.
    EXPECT_EQ(RunProbe("exit", &output), 0);
    ASSERT_EQ(server.RequestCount(), 1u) << output;
    // The signal and code are those of the first run's crash, which shows that its report was kept
    // whole enough to send.
    EXPECT_NE(server.Requests()[0].body.find("exception=signal%2011%20%28SIGSEGV%29ExceptionCode%3A0x0000000b"),
              std::string::npos)
        << server.Requests()[0].body;
    EXPECT_FALSE(fs::exists(Pending()));
}

TEST_F(CBLLDumpCatchUploadTest, TheUploaderGetsOnlyItsChannelAndTheStandardOutputs) {
    // A program folder whose uploader writes the descriptors it was started with.
    const fs::path folder = m_home.dir().path() / "program";
    const fs::path report = m_home.dir().path() / "descriptors";
    fs::create_directories(folder);
    for (const char* plugin : {"vip.so", "tovu.so", "catchhelper.so"}) {
        fs::create_symlink(fs::path(PELLORA_PROGRAM_DIR) / plugin, folder / plugin);
    }
    testing_support::WriteDescriptorProbe(folder / "crashupload", report);
    LoopbackHttpServer server;
    WriteSettings(server.BaseUrl());
    std::string output;
    EXPECT_EQ(RunProbe("held", &output, folder.string()), 0) << output;
    // Descriptors 1 and 2 are the outputs, which leaves 0 for the channel. A further number in the
    // list would be a descriptor leaked from the probe.
    EXPECT_EQ(testing_support::AwaitDescriptorReport(report), "0 1 2") << output;
}

TEST(CrashReportRecordTest, OnlyACompleteReportDecodes) {
    char bytes[256];
    CrashReportWriter report(bytes, sizeof(bytes));
    report.Begin();
    // The value contains a line "END" of its own. Values are read by their length, here 9 bytes,
    // so that line must not be taken for the end of the report.
    report.AppendField("exception", "line\nEND\n");
    report.AppendField("uid", "");
    report.End();
    const std::string whole(bytes, report.Size());
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(DecodeCrashReport(whole, &fields));
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"exception", "line\nEND\n"}, {"uid", ""}}));
    // Cuts at nothing, inside the header line, in the middle, and just before the last byte. Even
    // the loss of that one byte must make the report invalid.
    for (size_t cut : {size_t{0}, size_t{10}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeCrashReport(whole.substr(0, cut), &fields));
    }
    // The length claims far more bytes than follow and does not fit in 32 bits, so it must be
    // refused rather than wrapped or trusted.
    EXPECT_FALSE(DecodeCrashReport("PELLORA-CRASH-REPORT 1\nuid\n99999999999\nx\nEND\n", &fields));

    // 500 bytes cannot fit in 64. The writer must shorten the value and keep room for the end
    // mark, so that the result still decodes.
    char small[64];
    CrashReportWriter tight(small, sizeof(small));
    tight.Begin();
    tight.AppendField("exception", std::string(500, 'x').c_str());
    tight.End();
    EXPECT_FALSE(tight.Overflowed());
    EXPECT_TRUE(DecodeCrashReport(std::string(small, tight.Size()), &fields));
}

}  // namespace
