#pragma once
// The crash-report observer start-up registers with the crash-dump library. Lives until the
// entry function returns and is never unregistered.
//
// A crash runs UploadReport inside the library's signal handler, so nothing there allocates,
// locks or talks to the network: the report (the library's text with the crash's line, the
// version information, the user id and the machine code) is written into a buffer made ready
// beforehand and handed to the uploader "crashupload", a small program Prepare started, which
// posts it to the log service and shows the answer. When the uploader cannot take it, the
// report is left in the data folder for the uploader of the next start. Only the first crash
// of a process is reported. The report holds no key or password.

#include <atomic>
#include <string>

#include "CrashReportRecord.h"
#include "catchhelper.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
public:
    // Longest value kept per field (bytes of UTF-8).
    static constexpr size_t kFieldBytes = 1024;

    CBLLDumpCatchUpload() = default;
    ~CBLLDumpCatchUpload() override;
    CBLLDumpCatchUpload(const CBLLDumpCatchUpload&) = delete;
    CBLLDumpCatchUpload& operator=(const CBLLDumpCatchUpload&) = delete;

    // Async-signal-safe; 1 at once for every crash after the first.
    int UploadReport(const CrashExceptionRecord* record, const char* text) override;
    void SetReportFields(const char* vform, const char* uid, const char* mcode) override;

    // UI thread, before registration: takes the report fields from the account library and the
    // system's name, and starts the uploader for `logServiceBase` (with a report a crash left
    // behind). Without an http or https address nothing is started and a crash is not reported.
    void Prepare(const std::wstring& logServiceBase);
    // UI thread: the account library's fields again (after the user logged in or out).
    void RefreshReportFields();
    // RefreshReportFields of the observer Prepare ran on last, while it lives; else nothing.
    static void RefreshPreparedReportFields();

    // Where a report waits for the next start: the data folder's "crash-report.pending".
    static std::wstring PendingReportPath();

private:
    struct Fields {
        char vform[kFieldBytes] = {};
        char uid[kFieldBytes] = {};
        char mcode[kFieldBytes] = {};
    };

    void StoreFields(const std::string& vform, const std::string& uid, const std::string& mcode);
    bool StartUploader(const std::string& logServiceBase, bool withPending);
    // Signal-safe: the report to the uploader, else into the pending file.
    void HandOver(const char* report, size_t size);

    std::atomic<int> m_uploads{0};
    // Two copies so the UI thread can refresh one while a crash reads the other.
    Fields m_fields[2];
    std::atomic<int> m_current{0};
    char m_sysName[256] = {};
    char m_pendingPath[4096] = {};
    int m_channel = -1;  // our end of the uploader's standard input
    char m_report[kCrashReportMaxBytes] = {};
};
