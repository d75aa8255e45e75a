/*
 * Fills the identity from the settings file and passes it to the account manager. The fixed codes
 * come from the struct's own initialisers, so Load sets just the build settings, each empty when
 * its key is absent.
 */
#include "ProductIdentity.h"

#include "AccountManager.h"
#include "COfflineSettings.h"
#include "ProgramFolders.h"

ProductIdentity ProductIdentity::Load() {
    ProductIdentity identity;
    identity.appKey = offline_services::GetString(L"BUILD", L"AppKey", L"");
    identity.rsaKey = offline_services::GetString(L"BUILD", L"RsaKey", L"");
    identity.appServiceBase = offline_services::GetString(L"BUILD", L"AppServiceBase", L"");
    identity.accountServiceBase = offline_services::GetString(L"BUILD", L"AccountServiceBase", L"");
    identity.webSiteBase = offline_services::GetString(L"BUILD", L"WebSiteBase", L"");
    identity.adServiceBase = offline_services::GetString(L"BUILD", L"AdServiceBase", L"");
    identity.logServiceBase = offline_services::GetString(L"BUILD", L"LogServiceBase", L"");
    identity.feedbackServiceBase = offline_services::GetString(L"BUILD", L"FeedbackServiceBase", L"");
    identity.feedbackKey = offline_services::GetString(L"BUILD", L"FeedbackKey", L"");
    return identity;
}

void InitAccountServiceOnce(const ProductIdentity& identity) {
    AccountManager* account = AccountManager::Instance();
    // The first identity wins: a later call with different values changes nothing.
    if (AccountManager::IsInitialised()) return;
    // The arguments go by position and the identity's are all wide strings, so a swapped pair
    // would still compile. The application key is passed twice, after the product code and again
    // after the application id.
    account->Init(identity.internalName, GetConfigIniPath().str(), identity.versionCode, identity.channelCode,
                  identity.productCode, identity.appKey, identity.appServiceBase, identity.accountServiceBase,
                  identity.webSiteBase, identity.appId, identity.appKey, identity.identityA, identity.identityB,
                  identity.rsaKey, L"");
}
