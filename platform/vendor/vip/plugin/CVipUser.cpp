#include "CVipUser.h"

#include "COfflineSettings.h"
#include "Utf.h"

using offline_services::GetBool;
using offline_services::GetString;

CVipUser::CVipUser(std::function<void(UINT, WPARAM, LPARAM)> post)
    : m_post(std::move(post)), m_loggedIn(GetBool(L"USER", L"LoggedIn", false)) {}

bool CVipUser::IsLoggedIn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedIn;
}

std::wstring CVipUser::GetUserId() { return IsLoggedIn() ? GetString(L"USER", L"UserId", L"") : L""; }

std::wstring CVipUser::GetDisplayName() { return IsLoggedIn() ? GetString(L"USER", L"DisplayName", L"") : L""; }

std::wstring CVipUser::GetPictureUrl() { return IsLoggedIn() ? GetString(L"USER", L"PictureUrl", L"") : L""; }

bool CVipUser::GetUserFlag() { return GetBool(L"USER", L"UserFlag", false); }

bool CVipUser::IsDeviceLimitReached() { return IsLoggedIn() && GetBool(L"USER", L"DeviceLimit", false); }

void CVipUser::SetLoginSource(const wchar_t* code) {
    offline_services::Trace("vip", "SetLoginSource " + win32::EncodeUtf8(code != nullptr ? code : L""));
}

void CVipUser::SetStartupFlag(bool on) { offline_services::Trace("vip", on ? "SetStartupFlag 1" : "SetStartupFlag 0"); }

void CVipUser::LoginWithSession(const wchar_t* session, bool showPage) {
    offline_services::Trace("vip", "LoginWithSession");
    const std::wstring known = GetString(L"USER", L"SessionText", L"");
    const std::wstring given = session != nullptr ? session : L"";
    if (!known.empty() && given == known) {
        if (GetBool(L"USER", L"DeviceLimit", false)) {
            m_post(kVipMsgUserInfoError, 0, static_cast<LPARAM>(-10004));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loggedIn = true;
        }
        m_post(kVipMsgAccountState, 1, 0);
        return;
    }
    if (showPage) m_post(kVipMsgLoginPage, 0, 0);
}

void CVipUser::Logout() {
    offline_services::Trace("vip", "Logout");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loggedIn = false;
}
