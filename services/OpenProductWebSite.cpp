#include "OpenProductWebSite.h"

#include <cwchar>

#include "AccountManager.h"
#include "ProductIdentity.h"
#include "Shell.h"
#include "WinUser.h"

bool IsWebAddress(const std::wstring& address) {
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const size_t n = std::wcslen(scheme);
        if (address.size() > n && ::wcsncasecmp(address.c_str(), scheme, n) == 0) return true;
    }
    return false;
}

bool OpenProductWebSite(HWND owner) {
    IAccountServerConfig* config = AccountManager::Instance()->GetServerConfig();
    std::wstring address = config != nullptr ? config->GetHomepageUrl() : L"";
    if (address.empty()) address = ProductIdentity::Load().webSiteBase;
    if (!IsWebAddress(address)) return false;
    const HINSTANCE result = ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
