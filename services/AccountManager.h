#pragma once
// The one process-wide access object of the account library ("vip.so") and the promotion
// library ("tovu.so"): loads both, hands them the product's identity once, hands out their
// interfaces, runs the two start-up steps of the login state and unloads both at shut-down.
// Made on first use; UI thread only (the crash upload reads through the getters).

#include <map>
#include <memory>
#include <string>

#include "CPluginLibrary.h"
#include "tovu.h"
#include "vip.h"

class CTovuExport;

class AccountManager {
public:
    // The object, made on first use; making it loads "vip.so" or ends the process with -1
    // after "can't load vip".
    static AccountManager* Instance();
    // Shut-down: deletes the object and clears the pointer (after Shutdown).
    static void DeleteInstance();
    // True once Init has run in this process.
    static bool IsInitialised();
    // Tests: forgets the object (deleting it) and the done flag.
    static void ResetForTesting();

    ~AccountManager();
    AccountManager(const AccountManager&) = delete;
    AccountManager& operator=(const AccountManager&) = delete;

    // Fifteen texts in this order: internal name, settings file path, version code, channel
    // code, product code, application key, account service base, auxiliary service base,
    // product web page, statistics application id, statistics key, identity code A, identity
    // code B, RSA private key, spare. Loads "tovu.so" or ends the process with -1 after
    // "can't load tovu". Always true.
    bool Init(const std::wstring& internalName, const std::wstring& settingsPath, const std::wstring& versionCode,
              const std::wstring& channelCode, const std::wstring& productCode, const std::wstring& appKey,
              const std::wstring& accountServiceBase, const std::wstring& auxServiceBase,
              const std::wstring& productWebPage, const std::wstring& statisticsAppId,
              const std::wstring& statisticsKey, const std::wstring& identityA, const std::wstring& identityB,
              const std::wstring& rsaKey, const std::wstring& spare);
    void Shutdown();

    // Each call asks the library's export again; null once the library is gone.
    IAccountExport* GetExport();
    IAccountUrlBuilder* GetUrlBuilder();
    IAccountServerConfig* GetServerConfig();
    IAccountProductInfo* GetProductInfo();
    IAccountUser* GetUser();
    IAccountStatistics* GetStatistics();
    // Null while "tovu.so" is not loaded.
    ITovuExport* GetTovuExport();

    // The account service base Init was given.
    const std::wstring& GetAccountServiceBase() const { return m_accountServiceBase; }

    // Page addresses of the web dialogs, empty when the library builds none (offline). The
    // page's JSON is built with jsoncpp, so a user id holding quotes stays one text.
    std::wstring BuildLoginUrl();
    std::wstring BuildUserCenterUrl();
    std::wstring BuildAboutUrl();
    // The registration page at `pagePath` (a register path ending in "?"), for nobody logged in.
    std::wstring BuildRegisterUrl(const std::wstring& pagePath);
    // Signed with the feedback key; the key and the feedback service base are build settings
    // (ProductIdentity), empty by default.
    std::wstring BuildFeedbackUrl();
    // The shell's UI theme the pages are told ("default").
    static constexpr const wchar_t* kPageTheme = L"default";

    // Start-up step after splash progress 60.
    void InitUserState();
    // The caption's login action.
    void LoginWithSharedSession();

private:
    // Drains, flushes and releases what the account library made, then closes it.
    void ReleaseVipLibrary();
    AccountManager();

    // {"dev":"soui","theme":...,"u_id":...} plus `extra` members.
    std::wstring PageJson(const std::wstring& userId, const std::map<std::wstring, std::wstring>& extra = {}) const;
    std::wstring CurrentUserId();
    std::wstring BuildAccountPageUrl(const std::wstring& userId, const wchar_t* pagePath);

    struct VipLibrary {
        CPluginLibrary library;
        GetVIPExportFn getExport = nullptr;
        bool resolved = false;
    };

    std::shared_ptr<CTovuExport> m_tovu;
    std::unique_ptr<VipLibrary> m_vip;
    std::wstring m_internalName, m_versionCode, m_channelCode, m_productCode, m_appKey, m_accountServiceBase,
        m_identityA, m_identityB, m_rsaKey, m_auxServiceBase, m_productWebPage, m_statisticsAppId,
        m_statisticsKey, m_spare;
};
