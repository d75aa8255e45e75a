#pragma once
// The advertisement library "adv.so" of the program's folder: the module, its four exports and
// the manager it hands out. Without the library or one of its exports the program cannot
// start. The manager goes back to the library and the module is closed on destruction.
// Owned by CBLLAdvertiseUI; UI thread only.

#include <string>

#include "CPluginLibrary.h"
#include "adv.h"

class CBLLAdvertiseMgrLoader {
public:
    static constexpr const wchar_t* kNoLibrary = L"error:can't load adv,please reinstall";
    static constexpr const wchar_t* kNoFunction = L"error:can't get adv function,,please reinstall";

    CBLLAdvertiseMgrLoader() = default;
    ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    // TryLoad, and on failure the message box "提示" with its untranslated `message`, translated,
    // then the process ends with 0.
    void Load();
    // Opens the library and resolves the four exports in order; false with the message to show
    // (kNoLibrary or kNoFunction) in `message`.
    [[nodiscard]] bool TryLoad(std::wstring* message);
    bool IsLoaded() const { return m_library.IsOpen(); }

    // The manager of the first export, made on first call and kept until destruction; null
    // before a load.
    IBLLAdvertiseMgr* GetManager();

private:
    void Release();

    CPluginLibrary m_library;
    GetAdvertiseMgrFn m_get = nullptr;
    GetAdvertiseMgrFn m_get2 = nullptr;
    ReleaseAdvertiseMgrFn m_release = nullptr;
    ReleaseAdvertiseMgrFn m_release2 = nullptr;
    IBLLAdvertiseMgr* m_manager = nullptr;  // the library's; given back with m_release
};
