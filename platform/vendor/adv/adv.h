#pragma once
// The advertisement library "adv.so": four exports that hand out and take back the
// advertisement manager. Numbers are entries in the manager's table, counted from 0.

#include <string>

// The program's advertisement UI object, registered with the manager; opaque to the library.
class IBLLAdvertiseUIObject;

class IBLLAdvertiseMgr {
public:
    virtual void OnClick(const wchar_t* a, const wchar_t* b, const wchar_t* c) = 0;  // 1
    virtual void RegisterUI(IBLLAdvertiseUIObject* ui) = 0;                          // 2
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
