#pragma once
// The advertisement library "adv.so": four exports that hand out and take back the
// advertisement manager. Numbers are entries in the manager's table, counted from 0.

#include <string>

// The program's advertisement UI object, registered with the manager: the library reports its
// status texts to it, on the UI thread.
class IBLLAdvertiseMgrInterface {
public:
    virtual void OnAdStatus(const wchar_t* text) = 0;  // 0
protected:
    ~IBLLAdvertiseMgrInterface() = default;
};

class IBLLAdvertiseMgr {
public:
    virtual void OnClick(const wchar_t* a, const wchar_t* b, const wchar_t* c) = 0;  // 1
    // Null unregisters; the manager never calls a UI object after it was replaced.
    virtual void RegisterUI(IBLLAdvertiseMgrInterface* ui) = 0;                      // 2
    virtual void SetUserId(const wchar_t* userId) = 0;                               // 3
protected:
    ~IBLLAdvertiseMgr() = default;
};

using GetAdvertiseMgrFn = IBLLAdvertiseMgr* (*)();
using ReleaseAdvertiseMgrFn = void (*)(IBLLAdvertiseMgr*);
inline constexpr const char* kGetAdvertiseMgrName = "getBLLAdvertiseMgrDLL";
inline constexpr const char* kGetAdvertiseMgrName2 = "getBLLAdvertiseMgrDLL2";
inline constexpr const char* kReleaseAdvertiseMgrName = "releaseBLLAdvertiseMgrDLL";
inline constexpr const char* kReleaseAdvertiseMgrName2 = "releaseBLLAdvertiseMgrDLL2";
