#pragma once
// The offline product information: the version code the program handed in, a version text
// from the product codes, and a machine code hashed from /etc/machine-id (never the raw id).
// Owned by CVipExport; any thread.

#include <mutex>

#include "vip.h"

class CVipProductInfo : public IAccountProductInfo {
public:
    void SetIdentity(const std::wstring& version, const std::wstring& channel, const std::wstring& product);
    std::wstring GetVersion() override;
    std::wstring GetVersionInfo() override;
    std::wstring GetMachineCode() override;

    // The machine code of a machine-id text: empty for an empty id.
    static std::wstring MachineCodeOf(const std::string& machineId);

private:
    std::mutex m_mutex;
    std::wstring m_version, m_channel, m_product;
};
