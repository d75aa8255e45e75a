#pragma once
// The crash-dump library "catchhelper.so": its export hands out an interface whose entry 0 is
// the crash-dump manager; the manager's entry 0 registers the observer that the library calls
// when the process crashes.

#include <string>

// The program's crash observer. Entries in table order: the upload, the destructor, the report
// fields. The library never owns or deletes it.
class CDumpCatchObserverBase {
public:
    // Called by the library on the crashing thread with the report's text.
    virtual void OnDumpCatch(const std::wstring& report) = 0;
    virtual ~CDumpCatchObserverBase() = default;
    virtual void SetReportFields(const std::wstring& vform, const std::wstring& uid, const std::wstring& mcode) = 0;
};

class IBLLDumpCatchMgr {
public:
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
