#pragma once
// The promotion library "tovu.so": its two exports and the interfaces its export object hands
// out. Numbers are entries in each interface's table, counted from 0; entries nobody calls are
// left out. Texts come back as copies. Objects live until FreeExport.

#include <string>

#include "WinTypes.h"

class ITovuSession {
public:
    virtual void SetMainWindow(HWND hwnd) = 0;                        // 0
    virtual void Logout() = 0;                                        // 5
    virtual bool IsLoggedIn() = 0;                                    // 7
    virtual std::wstring GetSessionText(int reserved1, int reserved2) = 0;  // 8
    virtual std::wstring GetSharedText(int reserved1, int reserved2) = 0;   // 9
    virtual void Close() = 0;                                         // 10
    virtual int GetLastError() = 0;                                   // 14: 0 and -999 mean nothing to report
protected:
    ~ITovuSession() = default;
};

class ITovuRating {
public:
    virtual bool ShouldInvite(const wchar_t* userId, bool userFlag) = 0;  // 2
    virtual void SubmitRating(int stars) = 0;                             // 3
protected:
    ~ITovuRating() = default;
};

class ITovuExport {
public:
    virtual void SetConfigPath(const wchar_t* path) = 0;  // 0
    virtual void SetProductIdentity(const wchar_t* version, const wchar_t* channel, const wchar_t* product,
                                    const wchar_t* appKey, const wchar_t* serviceBase) = 0;  // 1
    virtual void SetCredentials(const wchar_t* idA, const wchar_t* idB, const wchar_t* rsaKey) = 0;  // 2
    virtual void SetUiKit(const wchar_t* kit) = 0;        // 3
    virtual ITovuSession* GetSession() = 0;               // 4, may be null
    virtual ITovuRating* GetRating() = 0;                 // 6
protected:
    ~ITovuExport() = default;
};

using TovuGetExportFn = ITovuExport* (*)();
using TovuFreeExportFn = void (*)();
inline constexpr const char* kTovuGetExportName = "GetExport";
inline constexpr const char* kTovuFreeExportName = "FreeExport";
