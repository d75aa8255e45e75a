#include "CBLLDumpCatchUpload.h"

void CBLLDumpCatchUpload::OnDumpCatch(const std::wstring& /*report*/) {
    // The upload to the crash service is not built yet.
}

void CBLLDumpCatchUpload::SetReportFields(const std::wstring& vform, const std::wstring& uid,
                                          const std::wstring& mcode) {
    m_vform = vform;
    m_uid = uid;
    m_mcode = mcode;
}
