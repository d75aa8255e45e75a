/*
 * Loads a library and resolves its two exports on demand; destruction goes in strict order:
 * session, export object, module.
 */
#include "CTovuExport.h"

CTovuExport::~CTovuExport() {
    if (!m_library.IsOpen()) return;
    // The exports may not have been looked up yet if GetExport was never called.
    Resolve();
    if (m_getExport != nullptr) {
        ITovuExport* exported = m_getExport();
        ITovuSession* session = exported != nullptr ? exported->GetSession() : nullptr;
        if (session != nullptr) session->Close();
    }
    if (m_freeExport != nullptr) m_freeExport();
    m_library.Close();
}

bool CTovuExport::Load() { return m_library.Open("tovu.so"); }

void CTovuExport::Resolve() {
    if (m_resolved) return;
    // Set before the lookups, so a missing export is not searched for again.
    m_resolved = true;
    m_freeExport = m_library.Function<TovuFreeExportFn>(kTovuFreeExportName);
    m_getExport = m_library.Function<TovuGetExportFn>(kTovuGetExportName);
}

ITovuExport* CTovuExport::GetExport() {
    if (!m_library.IsOpen()) return nullptr;
    Resolve();
    return m_getExport != nullptr ? m_getExport() : nullptr;
}
