#pragma once
// The product's identity towards the online services: the fixed codes of the program and the
// build settings (application key, RSA key, base addresses) read from the services settings
// file. The settings default to empty; their values are never logged or shown.

#include <string>

// The product's name as the windows show it.
inline constexpr const wchar_t* kProductTitle = L"PelloraRODiver";

struct ProductIdentity {
    std::wstring internalName = L"ZoVIRAzovezidEr";
    std::wstring productTitle = kProductTitle;
    std::wstring versionCode = L"305";
    std::wstring channelCode = L"099";
    std::wstring productCode = L"285";
    std::wstring appId = L"862587475";
    std::wstring identityA = L"146919382753748";
    std::wstring identityB = L"8973067764066200";
    // Build settings, section "BUILD" of the services settings file.
    std::wstring appKey;
    std::wstring rsaKey;
    std::wstring appServiceBase;
    std::wstring accountServiceBase;
    std::wstring webSiteBase;
    // The maker's advertisement service, whose page the bottom bar shows.
    std::wstring adServiceBase;
    // Where crash reports go ("<base>/DoLoadLog.php"); empty: crashes are not reported.
    std::wstring logServiceBase;
    // The feedback page's service (HTTPS, ending in "/") and the key that signs its address.
    std::wstring feedbackServiceBase;
    std::wstring feedbackKey;

    // The fixed codes plus the build settings of the current data folder.
    static ProductIdentity Load();
};

// Runs AccountManager::Init with the identity unless it already ran in this process; the
// settings path is config.ini of the data folder. Start-up calls it first, the caption second.
void InitAccountServiceOnce(const ProductIdentity& identity);
