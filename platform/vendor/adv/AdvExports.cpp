// The advertisement library, offline: a manager keeps the UI object and the user id it is
// given and ignores clicks. Showing advertisements is not done yet.
#include <string>

#include "COfflineSettings.h"
#include "adv.h"

namespace {

class CAdvertiseMgr final : public IBLLAdvertiseMgr {
public:
    void OnClick(const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void RegisterUI(IBLLAdvertiseUIObject* ui) override {
        offline_services::Trace("adv", "RegisterUI");
        m_ui = ui;
    }
    void SetUserId(const wchar_t* userId) override { m_userId = userId != nullptr ? userId : L""; }

private:
    IBLLAdvertiseUIObject* m_ui = nullptr;
    std::wstring m_userId;
};

IBLLAdvertiseMgr* NewManager() { return new CAdvertiseMgr(); }

void DeleteManager(IBLLAdvertiseMgr* manager) { delete static_cast<CAdvertiseMgr*>(manager); }

}  // namespace

extern "C" {
__attribute__((visibility("default"))) IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL() { return NewManager(); }
__attribute__((visibility("default"))) IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL2() { return NewManager(); }
__attribute__((visibility("default"))) void releaseBLLAdvertiseMgrDLL(IBLLAdvertiseMgr* m) { DeleteManager(m); }
__attribute__((visibility("default"))) void releaseBLLAdvertiseMgrDLL2(IBLLAdvertiseMgr* m) { DeleteManager(m); }
}
