#include "CVipExport.h"

#include "COfflineSettings.h"

namespace {

std::mutex g_instanceMutex;
CVipExport* g_instance = nullptr;

}  // namespace

CVipExport::CVipExport()
    : m_config([this] { return m_product.GetVersion(); }),
      m_user([this](UINT msg, WPARAM wParam, LPARAM lParam) { Post(msg, wParam, lParam); }) {}

CVipExport* CVipExport::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) g_instance = new CVipExport();
    return g_instance;
}

void CVipExport::Release() {
    offline_services::Trace("vip", "Release");
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == this) g_instance = nullptr;
    delete this;
}

void CVipExport::SetMainWindow(HWND hwnd) {
    offline_services::Trace("vip", "SetMainWindow");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mainWnd = hwnd;
}

void CVipExport::SetMessagePoster(VipPostMessageFn post) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_post = post;
}

void CVipExport::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND target = nullptr;
    VipPostMessageFn post = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_mainWnd;
        post = m_post;
    }
    // Posted outside the lock: the program's queue may run anything.
    if (target != nullptr && post != nullptr) post(target, msg, wParam, lParam);
}

void CVipExport::SetConfigPath(const wchar_t* /*path*/) { offline_services::Trace("vip", "SetConfigPath"); }

void* CVipExport::Prepare() {
    offline_services::Trace("vip", "Prepare");
    return nullptr;
}

void CVipExport::SetAuxServiceBase(const wchar_t* /*base*/, int /*reserved*/) {
    offline_services::Trace("vip", "SetAuxServiceBase");
}

void CVipExport::SetProductIdentity(const wchar_t* version, const wchar_t* channel, const wchar_t* product,
                                    const wchar_t* /*appKey*/, const wchar_t* /*serviceBase*/, int /*reserved*/,
                                    const wchar_t* /*spare*/) {
    offline_services::Trace("vip", "SetProductIdentity");
    m_product.SetIdentity(version != nullptr ? version : L"", channel != nullptr ? channel : L"",
                          product != nullptr ? product : L"");
}
