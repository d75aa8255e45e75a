#pragma once
// The promotion library's offline export object with its session and rating answers, from
// section "SESSION" (LoggedIn, SessionText, SharedText, LastError) and "RATING" (Invite) of
// the services settings file. Made by GetExport, destroyed by FreeExport.

#include <mutex>

#include "tovu.h"

class CTovuOfflineSession : public ITovuSession {
public:
    CTovuOfflineSession();
    void SetMainWindow(HWND hwnd) override;
    void Logout() override;
    bool IsLoggedIn() override;
    std::wstring GetSessionText(int reserved1, int reserved2) override;
    std::wstring GetSharedText(int reserved1, int reserved2) override;
    void Close() override;
    int GetLastError() override;

private:
    std::mutex m_mutex;
    bool m_loggedIn;
};

class CTovuOfflineRating : public ITovuRating {
public:
    bool ShouldInvite(const wchar_t* userId, bool userFlag) override;
    void SubmitRating(int stars) override;
};

class CTovuOffline : public ITovuExport {
public:
    void SetConfigPath(const wchar_t* path) override;
    void SetProductIdentity(const wchar_t* version, const wchar_t* channel, const wchar_t* product,
                            const wchar_t* appKey, const wchar_t* serviceBase) override;
    void SetCredentials(const wchar_t* idA, const wchar_t* idB, const wchar_t* rsaKey) override;
    void SetUiKit(const wchar_t* kit) override;
    ITovuSession* GetSession() override { return &m_session; }
    ITovuRating* GetRating() override { return &m_rating; }

private:
    CTovuOfflineSession m_session;
    CTovuOfflineRating m_rating;
};
