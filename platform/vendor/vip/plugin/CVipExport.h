#pragma once
// The account library's export object: owns the offline interfaces it hands out and keeps the
// main window and the program's message poster for them. Made by GetVIPExport on first use,
// destroyed by Release; entries that nobody calls are not implemented.

#include <memory>
#include <mutex>

#include "CVipProductInfo.h"
#include "CVipServerConfig.h"
#include "CVipStatistics.h"
#include "CVipUrlBuilder.h"
#include "CVipUser.h"
#include "vip.h"

class CVipExport final : public IAccountExport {
public:
    CVipExport();

    void Release() override;
    void SetMainWindow(HWND hwnd) override;
    void SetConfigPath(const wchar_t* path) override;
    void* Prepare() override;
    IAccountUrlBuilder* GetUrlBuilder() override { return &m_urls; }
    IAccountServerConfig* GetServerConfig() override { return &m_config; }
    IAccountProductInfo* GetProductInfo() override { return &m_product; }
    IAccountUser* GetUser() override { return &m_user; }
    IAccountStatistics* GetStatistics() override { return &m_statistics; }
    void SetAuxServiceBase(const wchar_t* base, int reserved) override;
    void SetProductIdentity(const wchar_t* version, const wchar_t* channel, const wchar_t* product,
                            const wchar_t* appKey, const wchar_t* serviceBase, int reserved,
                            const wchar_t* spare) override;
    void SetMessagePoster(VipPostMessageFn post) override;

    // The object GetVIPExport hands out (made on first use); null after Release.
    static CVipExport* Instance();

private:
    ~CVipExport() = default;
    void Post(UINT msg, WPARAM wParam, LPARAM lParam);

    std::mutex m_mutex;
    HWND m_mainWnd = nullptr;
    VipPostMessageFn m_post = nullptr;
    CVipProductInfo m_product;
    CVipUrlBuilder m_urls;
    CVipServerConfig m_config;
    CVipUser m_user;
    CVipStatistics m_statistics;
};
