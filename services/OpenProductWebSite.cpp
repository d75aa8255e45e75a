/*
 * Picks the address, falling back to the build settings when the server configuration is missing
 * or has none, and checks it before handing it to the desktop.
 */
#include "OpenProductWebSite.h"

#include "AccountManager.h"
#include "ProductIdentity.h"
#include "WebAddress.h"
#include "Shell.h"
#include "WinUser.h"

bool OpenProductWebSite(HWND owner) {
    IAccountServerConfig* config = AccountManager::Instance()->GetServerConfig();
    std::wstring address = config != nullptr ? config->GetHomepageUrl() : L"";
    if (address.empty()) address = ProductIdentity::Load().webSiteBase;
    if (!IsOpenableWebAddress(address)) return false;
    const HINSTANCE result = ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32; lower values are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
