#pragma once
// The account library "vip.so": its export and the interfaces it hands out. Each interface is
// a table of methods; the number beside a method is its entry in that table, counted from 0.
// Entries nobody calls are left out. Texts go in as NUL-terminated wide strings and come back
// as copies, so no caller holds a pointer into the library. Every object the library returns
// lives until the export object's Release.

#include <string>

#include "WinTypes.h"

// How the library reaches the program's windows: the program hands in its own message poster,
// since the library has no window table of its own.
using VipPostMessageFn = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// Messages the library posts to the main window (set with SetMainWindow).
constexpr UINT kVipMsgAccountState = 31024;  // wParam state (1 logged in, 0 out), lParam error code
constexpr UINT kVipMsgLoginPage = 31025;     // the login page is wanted
constexpr UINT kVipMsgUserInfoError = 31028; // lParam error code

class IAccountUrlBuilder {
public:
    virtual int GetSyncSource(int reserved) = 0;                                      // 0
    virtual std::wstring BuildUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base) = 0;  // 8
    virtual int OpenCustomerService(const wchar_t* title, const wchar_t* tag, int reserved,
                                    const wchar_t* base) = 0;                         // 9
    virtual std::wstring BuildSignedUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base,
                                        const wchar_t* feedbackKey) = 0;              // 20
protected:
    ~IAccountUrlBuilder() = default;
};

class IAccountServerConfig {
public:
    virtual std::wstring GetLatestVersion() = 0;               // 0
    virtual bool GetLoginSwitch() = 0;                         // 10
    virtual std::wstring GetHomepageUrl() = 0;                 // 11
    virtual void SetProductPage(const wchar_t* address) = 0;   // 12
    virtual bool IsAdEnabled() = 0;                            // 21
    virtual std::wstring GetStatisticsSwitch() = 0;            // 26
    virtual std::wstring GetValue(const wchar_t* key) = 0;     // 28
    virtual bool Sync(int source) = 0;                         // 29
protected:
    ~IAccountServerConfig() = default;
};

class IAccountProductInfo {
public:
    virtual std::wstring GetVersion() = 0;      // 0
    virtual std::wstring GetVersionInfo() = 0;  // 10
    virtual std::wstring GetMachineCode() = 0;  // 11
protected:
    ~IAccountProductInfo() = default;
};

class IAccountUser {
public:
    virtual std::wstring GetUserId() = 0;                           // 0
    virtual std::wstring GetDisplayName() = 0;                      // 16
    virtual std::wstring GetPictureUrl() = 0;                       // 19
    virtual void SetLoginSource(const wchar_t* code) = 0;           // 22
    virtual bool IsLoggedIn() = 0;                                  // 25
    virtual bool GetUserFlag() = 0;                                 // 26
    virtual void SetStartupFlag(bool on) = 0;                       // 33
    virtual void LoginWithSession(const wchar_t* session, bool showPage) = 0;  // 34
    virtual void Logout() = 0;                                      // 37
    virtual bool IsDeviceLimitReached() = 0;                        // 41
protected:
    ~IAccountUser() = default;
};

class IAccountStatistics {
public:
    virtual void Start() = 0;                                       // 0
    virtual void Flush() = 0;                                       // 1
    virtual void Send(const wchar_t* code, const wchar_t* json) = 0;  // 2
    virtual std::wstring GetSessionId() = 0;                        // 3
    virtual void SetKey(const wchar_t* key) = 0;                    // 5
    virtual void SetAppId(const wchar_t* id) = 0;                   // 7
    virtual void SetMode(int mode) = 0;                             // 8
protected:
    ~IAccountStatistics() = default;
};

class IAccountExport {
public:
    virtual void Release() = 0;                                     // 0
    virtual void SetMainWindow(HWND hwnd) = 0;                      // 1
    virtual void SetConfigPath(const wchar_t* path) = 0;            // 2
    virtual void* Prepare() = 0;                                    // 4
    virtual IAccountUrlBuilder* GetUrlBuilder() = 0;                // 5
    virtual IAccountServerConfig* GetServerConfig() = 0;            // 6
    virtual IAccountProductInfo* GetProductInfo() = 0;              // 7
    virtual IAccountUser* GetUser() = 0;                            // 8
    virtual IAccountStatistics* GetStatistics() = 0;                // 9
    virtual void SetAuxServiceBase(const wchar_t* base, int reserved) = 0;  // 13
    virtual void SetProductIdentity(const wchar_t* version, const wchar_t* channel, const wchar_t* product,
                                    const wchar_t* appKey, const wchar_t* serviceBase, int reserved,
                                    const wchar_t* spare) = 0;      // 19
    // Ours, after the table: the program's message poster, handed in before SetMainWindow.
    virtual void SetMessagePoster(VipPostMessageFn post) = 0;
protected:
    ~IAccountExport() = default;
};

// The library's one export.
using GetVIPExportFn = IAccountExport* (*)();
inline constexpr const char* kGetVIPExportName = "GetVIPExport";
