#pragma once
// The offline user: logged out unless section "USER" of the services settings file says
// otherwise (LoggedIn, UserId, DisplayName, PictureUrl, UserFlag, DeviceLimit, SessionText).
// A login posts what the real library would: 31028 (-10004) over the device limit, 31024 (1)
// for the settings' session text, else 31025 for the login page. Owned by CVipExport.

#include <functional>
#include <mutex>

#include "vip.h"

class CVipUser : public IAccountUser {
public:
    // `post` sends one message to the main window (nothing while it is unknown).
    explicit CVipUser(std::function<void(UINT, WPARAM, LPARAM)> post);

    std::wstring GetUserId() override;
    std::wstring GetDisplayName() override;
    std::wstring GetPictureUrl() override;
    void SetLoginSource(const wchar_t* code) override;
    bool IsLoggedIn() override;
    bool GetUserFlag() override;
    void SetStartupFlag(bool on) override;
    void LoginWithSession(const wchar_t* session, bool showPage) override;
    void Logout() override;
    bool IsDeviceLimitReached() override;

private:
    std::function<void(UINT, WPARAM, LPARAM)> m_post;
    std::mutex m_mutex;
    bool m_loggedIn;
};
