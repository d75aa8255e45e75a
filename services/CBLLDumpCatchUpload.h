#pragma once
// The crash-report observer start-up registers with the crash-dump library. Constructed
// empty (no report fields); lives until the entry function returns.
//
// Sending the report is not done yet: OnDumpCatch does nothing, so a crash leaves no trace.

#include <string>

#include "catchhelper.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
public:
    CBLLDumpCatchUpload() = default;
    ~CBLLDumpCatchUpload() override = default;
    CBLLDumpCatchUpload(const CBLLDumpCatchUpload&) = delete;
    CBLLDumpCatchUpload& operator=(const CBLLDumpCatchUpload&) = delete;

    void OnDumpCatch(const std::wstring& report) override;
    void SetReportFields(const std::wstring& vform, const std::wstring& uid, const std::wstring& mcode) override;

private:
    std::wstring m_vform, m_uid, m_mcode;
};
