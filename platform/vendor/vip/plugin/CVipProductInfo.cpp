#include "CVipProductInfo.h"

#include <glib.h>

#include <fstream>
#include <string>

#include "Utf.h"

void CVipProductInfo::SetIdentity(const std::wstring& version, const std::wstring& channel,
                                  const std::wstring& product) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version;
    m_channel = channel;
    m_product = product;
}

std::wstring CVipProductInfo::GetVersion() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

std::wstring CVipProductInfo::GetVersionInfo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_product + L"_" + m_version + L"_" + m_channel;
}

std::wstring CVipProductInfo::MachineCodeOf(const std::string& machineId) {
    if (machineId.empty()) return L"";
    // Salted with the product, so the code cannot be matched against other programs' ids.
    const std::string salted = "ZoVIRAzovezidEr:" + machineId;
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, salted.c_str(), salted.size());
    const std::string hex(digest);
    g_free(digest);
    return win32::DecodeUtf8(hex.substr(0, 32));
}

std::wstring CVipProductInfo::GetMachineCode() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    return MachineCodeOf(id);
}
