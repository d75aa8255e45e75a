/*
 * Keeps the module and its exports in an all-or-nothing state: TryLoad starts from a release and
 * goes back to it when a look-up fails. Load wraps it for start-up and ends the process on
 * failure. GetManager makes the manager on demand afterwards.
 */
#include "CBLLAdvertiseMgrLoader.h"

#include <cstdio>

#include "IFoundationUi.h"
#include "StartupMessage.h"

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() { Release(); }

void CBLLAdvertiseMgrLoader::Release() {
    // The manager goes back before Close, because its code lives in the module.
    if (m_manager != nullptr && m_release != nullptr) m_release(m_manager);
    m_manager = nullptr;
    m_library.Close();
    m_get = m_get2 = nullptr;
    m_release = m_release2 = nullptr;
}

void CBLLAdvertiseMgrLoader::Load() {
    std::wstring message;
    if (TryLoad(&message)) return;
    ExitWithStartupMessage(TrText(message), TrText(L"提示"), 0);
}

bool CBLLAdvertiseMgrLoader::TryLoad(std::wstring* message) {
    Release();
    if (!m_library.Open("adv.so")) {
        std::fprintf(stderr, "%s\n", m_library.GetError().c_str());
        *message = kNoLibrary;
        return false;
    }
    // In the library's order; the first missing one stops the look-up.
    const bool resolved = (m_get = m_library.Function<GetAdvertiseMgrFn>(kGetAdvertiseMgrName)) != nullptr &&
                          (m_get2 = m_library.Function<GetAdvertiseMgrFn>(kGetAdvertiseMgrName2)) != nullptr &&
                          (m_release = m_library.Function<ReleaseAdvertiseMgrFn>(kReleaseAdvertiseMgrName)) != nullptr &&
                          (m_release2 = m_library.Function<ReleaseAdvertiseMgrFn>(kReleaseAdvertiseMgrName2)) != nullptr;
    if (resolved) return true;
    // Printed before Release closes the library that the error came from.
    std::fprintf(stderr, "%s\n", m_library.GetError().c_str());
    Release();
    *message = kNoFunction;
    return false;
}

IBLLAdvertiseMgr* CBLLAdvertiseMgrLoader::GetManager() {
    // A null result is not remembered, so the next call asks the library again.
    if (m_manager == nullptr && m_get != nullptr) m_manager = m_get();
    return m_manager;
}
