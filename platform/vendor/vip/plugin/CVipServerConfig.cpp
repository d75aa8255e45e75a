#include "CVipServerConfig.h"

#include <string>

#include "COfflineSettings.h"

using offline_services::GetBool;
using offline_services::GetString;

std::wstring CVipServerConfig::GetLatestVersion() { return GetString(L"SERVER", L"LatestVersion", m_localVersion()); }

bool CVipServerConfig::GetLoginSwitch() { return GetBool(L"SERVER", L"LoginSwitch", false); }

std::wstring CVipServerConfig::GetHomepageUrl() { return GetString(L"SERVER", L"HomepageUrl", L""); }

void CVipServerConfig::SetProductPage(const wchar_t* address) {
    offline_services::Trace("vip", "SetProductPage");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_productPage = address != nullptr ? address : L"";
}

bool CVipServerConfig::IsAdEnabled() { return GetBool(L"SERVER", L"AdEnabled", false); }

std::wstring CVipServerConfig::GetStatisticsSwitch() { return GetString(L"SERVER", L"StatisticsSwitch", L"1"); }

std::wstring CVipServerConfig::GetValue(const wchar_t* key) {
    if (key == nullptr) return L"";
    const std::wstring name(key);
    const std::wstring def = (name == L"ForceUpdate" || name == L"tovuno") ? L"0" : L"";
    return GetString(L"VALUES", key, def);
}

bool CVipServerConfig::Sync(int /*source*/) {
    offline_services::Trace("vip", "Sync");
    return GetBool(L"SERVER", L"Sync", true);
}
