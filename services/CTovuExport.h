#pragma once
// The promotion library "tovu.so": the loaded module and its two exports, resolved together
// on first use. Unloading closes the library's session, frees its export object and unloads
// the module. Shared by AccountManager and its users; UI thread only.

#include "CPluginLibrary.h"
#include "tovu.h"

class CTovuExport {
public:
    CTovuExport() = default;
    ~CTovuExport();
    CTovuExport(const CTovuExport&) = delete;
    CTovuExport& operator=(const CTovuExport&) = delete;

    [[nodiscard]] bool Load();
    bool IsLoaded() const { return m_library.IsOpen(); }
    // The export object; null when the library or its export is missing.
    ITovuExport* GetExport();

private:
    void Resolve();

    CPluginLibrary m_library;
    bool m_resolved = false;
    TovuGetExportFn m_getExport = nullptr;
    TovuFreeExportFn m_freeExport = nullptr;
};
