#pragma once
// The crash-dump library "catchhelper.so": its export hands out an interface whose entry 0 is
// the crash-dump manager; the manager's entry 0 registers the observer that the library calls
// when the process crashes.
//
// The library catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack and
// calls the observer once per process, inside the signal handler: the observer may only do
// async-signal-safe work there (no allocation, no locks, no network). A second thread that
// crashes meanwhile waits until the first one has ended the process.

#include <cstdint>

// What the library knows of a crash: the signal, its si_code, the faulting address and the
// number of extra parameters (none on Linux).
struct CrashExceptionRecord {
    uint32_t code = 0;
    uint32_t flags = 0;
    const void* address = nullptr;
    uint32_t numberParameters = 0;
};

// The program's crash observer. Entries in table order: the upload, the destructor, the report
// fields. The library never owns or deletes it.
class CDumpCatchObserverBase {
public:
    // Called by the library inside its signal handler on the crashing thread; `record` may be
    // null, `text` is the library's own description (UTF-8). Returns 1.
    virtual int UploadReport(const CrashExceptionRecord* record, const char* text) = 0;
    virtual ~CDumpCatchObserverBase() = default;
    // Report fields the library may supply (UTF-8); never called from a signal handler.
    virtual void SetReportFields(const char* vform, const char* uid, const char* mcode) = 0;
};

class IBLLDumpCatchMgr {
public:
    // Installs the crash handlers on first use; false for a null observer (nothing changes).
    virtual bool RegisterObserver(CDumpCatchObserverBase* observer) = 0;  // 0
protected:
    ~IBLLDumpCatchMgr() = default;
};

class IBLLDumpCatchMgrExport {
public:
    virtual IBLLDumpCatchMgr* GetManager() = 0;  // 0
protected:
    ~IBLLDumpCatchMgrExport() = default;
};

using GetDumpCatchMgrExportFn = IBLLDumpCatchMgrExport* (*)();
inline constexpr const char* kGetDumpCatchMgrExportName = "getBLLDumpCatchMgrExportInterface";
