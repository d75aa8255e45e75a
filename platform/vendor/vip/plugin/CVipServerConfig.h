#pragma once
// The offline server configuration: answers from section "SERVER" (and "VALUES" for GetValue)
// of the services settings file. Defaults: start-up decision true, statistics "1", no
// advertisement, account area hidden, the local version as the latest. Owned by CVipExport.

#include <functional>
#include <mutex>

#include "vip.h"

class CVipServerConfig : public IAccountServerConfig {
public:
    // `localVersion` answers the default of the latest version.
    explicit CVipServerConfig(std::function<std::wstring()> localVersion) : m_localVersion(std::move(localVersion)) {}

    std::wstring GetLatestVersion() override;
    bool GetLoginSwitch() override;
    std::wstring GetHomepageUrl() override;
    void SetProductPage(const wchar_t* address) override;
    bool IsAdEnabled() override;
    std::wstring GetStatisticsSwitch() override;
    std::wstring GetValue(const wchar_t* key) override;
    bool Sync(int source) override;

private:
    std::function<std::wstring()> m_localVersion;
    std::mutex m_mutex;
    std::wstring m_productPage;
};
