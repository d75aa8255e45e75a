/*
 * Prepares everything a crash report needs while the process is healthy, then sends the report
 * from the crash itself. Prepare stores the report fields, the system name and the fallback path
 * and starts an uploader process whose standard input is one end of a socket pair. UploadReport
 * later formats the report in member and stack buffers, and HandOver writes it to that socket or,
 * failing that, to the pending file, which the next Prepare passes to its uploader. Prepare
 * therefore has to run before a crash can be reported.
 */
#include "CBLLDumpCatchUpload.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "AccountManager.h"
#include "CPluginLibrary.h"
#include "ProgramFolders.h"
#include "ScopedFd.h"
#include "SpawnObject.h"
#include "SystemInfo.h"
#include "Utf.h"
#include "WebAddress.h"

extern char** environ;

namespace {

constexpr const char* kUploaderName = "crashupload";
constexpr const char* kPendingName = "crash-report.pending";

// The observer start-up prepared; UI thread only.
CBLLDumpCatchUpload* g_prepared = nullptr;

// Keeps at most size - 1 bytes and then the terminator: a 1024-byte field holds 1023 bytes of
// text, and a cut can fall inside a UTF-8 character. The size must be at least 1, since 0 - 1
// would wrap round.
void CopyField(char* out, size_t size, const std::string& value) {
    const size_t n = std::min(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

// Every byte or false; a socket is written without SIGPIPE (the uploader may be gone).
bool WriteFully(int fd, const char* data, size_t size, bool socket) {
    while (size > 0) {
        const ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        // Interrupted before a byte was taken, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than asked: if 300 of 1000 went out, the loop goes on with
        // the remaining 700.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CBLLDumpCatchUpload::~CBLLDumpCatchUpload() {
    // A later Prepare may have put another observer here, which has to stay registered.
    if (g_prepared == this) g_prepared = nullptr;
    if (m_channel >= 0) ::close(m_channel);
}

void CBLLDumpCatchUpload::RefreshPreparedReportFields() {
    if (g_prepared != nullptr) g_prepared->RefreshReportFields();
}

std::wstring CBLLDumpCatchUpload::PendingReportPath() {
    const std::wstring folder = GetDataDir().str();
    // Without a data folder the path stays empty instead of becoming a bare file name in the
    // working directory.
    return folder.empty() ? L"" : folder + win32::DecodeUtf8(kPendingName);
}

void CBLLDumpCatchUpload::StoreFields(const std::string& vform, const std::string& uid, const std::string& mcode) {
    // Fills the copy that readers are not directed to: with m_current at 0, copy 1 is written and
    // then made current.
    const int next = 1 - m_current.load(std::memory_order_relaxed);
    Fields& fields = m_fields[next];
    CopyField(fields.vform, sizeof(fields.vform), vform);
    CopyField(fields.uid, sizeof(fields.uid), uid);
    CopyField(fields.mcode, sizeof(fields.mcode), mcode);
    // The release store pairs with the acquire load in UploadReport: a crash that sees the new
    // index also sees the bytes written before it.
    m_current.store(next, std::memory_order_release);
}

void CBLLDumpCatchUpload::SetReportFields(const char* vform, const char* uid, const char* mcode) {
    StoreFields(vform != nullptr ? vform : "", uid != nullptr ? uid : "", mcode != nullptr ? mcode : "");
}

void CBLLDumpCatchUpload::RefreshReportFields() {
    AccountManager* account = AccountManager::Instance();
    IAccountProductInfo* product = account->GetProductInfo();
    IAccountUser* user = account->GetUser();
    StoreFields(win32::EncodeUtf8(product != nullptr ? product->GetVersionInfo() : L""),
                win32::EncodeUtf8(user != nullptr ? user->GetUserId() : L""),
                win32::EncodeUtf8(product != nullptr ? product->GetMachineCode() : L""));
}

void CBLLDumpCatchUpload::Prepare(const std::wstring& logServiceBase) {
    // Set ahead of the early returns below, so later refreshes reach this observer even if no
    // uploader was started.
    g_prepared = this;
    RefreshReportFields();
    CopyField(m_sysName, sizeof(m_sysName), win32::EncodeUtf8(GetOsName()));
    // Leaves m_channel at -1 and m_pendingPath empty, the state in which UploadReport gives up at
    // once.
    if (!IsOpenableWebAddress(logServiceBase)) return;
    const std::string pending = win32::PathToNative(PendingReportPath());
    // A path cut to fit would name a different file, so one of 4096 bytes or more is refused
    // rather than shortened.
    if (pending.empty() || pending.size() >= sizeof(m_pendingPath)) return;
    // Must precede StartUploader, which passes this path on. It is kept when the start fails, so a
    // crash can still go to the file.
    CopyField(m_pendingPath, sizeof(m_pendingPath), pending);
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as no pending report.
    const bool withPending = std::filesystem::exists(pending, ec);
    if (!StartUploader(win32::EncodeUtf8(logServiceBase), withPending)) m_channel = -1;
}

bool CBLLDumpCatchUpload::StartUploader(const std::string& logServiceBase, bool withPending) {
    int pair[2] = {-1, -1};
    // A socket pair rather than a pipe, because MSG_NOSIGNAL in WriteFully works on sockets alone.
    // Close-on-exec keeps both ends out of other programs this process starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    win32::ScopedFd ours(pair[0]);
    const win32::ScopedFd childs(pair[1]);
    const std::string program = CPluginLibrary::ProgramFolder() + "/" + kUploaderName;
    std::vector<std::string> args = {program, logServiceBase};
    if (withPending) args.push_back(m_pendingPath);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or go away before the
    // spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    win32::SpawnFileActions actions;
    win32::SpawnAttributes attr;
    // Its standard input is the report channel; it gets nothing else of ours but 1 and 2.
    if (!actions.ok() || !attr.ok() ||
        posix_spawn_file_actions_adddup2(actions.get(), childs.get(), STDIN_FILENO) != 0 ||
        !win32::KeepOnlyStandardDescriptors(actions)) {
        return false;
    }
    // A spawned program inherits the caller's signal mask; the empty one lets it receive signals
    // blocked in this thread.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), environ) != 0) return false;
    // It lives as long as we do; should it end early, a waiter reaps it.
    std::thread([pid] {
        // The pid is captured by value because the detached thread outlives this call.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // Released from its guard only after the spawn worked; each earlier return closes this end.
    m_channel = ours.release();
    return true;
}

void CBLLDumpCatchUpload::HandOver(const char* report, size_t size) {
    // If the socket fails halfway, the file below still gets the report from its first byte.
    if (m_channel >= 0 && WriteFully(m_channel, report, size, true)) return;
    if (m_pendingPath[0] == '\0') return;
    // O_TRUNC replaces an older pending report, O_NOFOLLOW refuses a symbolic link at this path,
    // and 0600 leaves the file to its owner.
    const int fd = ::open(m_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    WriteFully(fd, report, size, false);
    ::close(fd);
}

// The exchange tests and marks m_uploads in one step: of two threads crashing together one sees 0
// and goes on, the other sees 1 and leaves. That is why m_report can be filled without a lock.
// Every path returns 1.
int CBLLDumpCatchUpload::UploadReport(const CrashExceptionRecord* record, const char* text) {
    // First and only: a crash inside the report itself, or a second crashing thread, sends nothing.
    if (m_uploads.exchange(1) >= 1) return 1;
    if (m_channel < 0 && m_pendingPath[0] == '\0') return 1;

    // The exception field goes first, so its text is built at the end of the buffer's reach.
    char exception[2048];
    CrashReportWriter line(exception, sizeof(exception));
    line.AppendText(text != nullptr ? text : "");
    if (record != nullptr) {
        line.AppendText("ExceptionCode:0x");
        line.AppendHex(record->code, 8, false);
        line.AppendText(",ExceptionFlags:0x");
        line.AppendHex(record->flags, 8, false);
        line.AppendText(",SysName:");
        line.AppendText(m_sysName);
        line.AppendText(",ExceptionAddress:0x");
        // Two hex digits per pointer byte, so 16 digits where pointers have 8 bytes.
        line.AppendHex(reinterpret_cast<uintptr_t>(record->address), static_cast<int>(sizeof(void*) * 2), true);
        line.AppendText(",NumberParameters:0x");
        line.AppendHex(record->numberParameters, 8, false);
        line.AppendText("\n\n\n");
    }
    // The index is read once, so all three fields come from the same copy.
    const Fields& fields = m_fields[m_current.load(std::memory_order_acquire)];
    CrashReportWriter report(m_report, sizeof(m_report));
    report.Begin();
    report.AppendField("exception", exception);
    report.AppendField("mcode", fields.mcode);
    report.AppendField("uid", fields.uid);
    report.AppendField("vform", fields.vform);
    report.End();
    HandOver(m_report, report.Size());
    return 1;
}
