// The advertisement library, offline: no advertisement can be fetched, so a click is only
// answered. The manager keeps the UI object and the user id it is given, and reports each click
// with a non-empty first argument back to the UI object as its status, so the page learns that
// the click arrived.
#include <string>

#include "COfflineSettings.h"
#include "adv.h"

namespace {

class CAdvertiseMgr final : public IBLLAdvertiseMgr {
public:
    void OnClick(const wchar_t* a, const wchar_t* /*b*/, const wchar_t* /*c*/) override {
        offline_services::Trace("adv", "OnClick");
        if (m_ui != nullptr && a != nullptr && *a != L'\0') m_ui->OnAdStatus(a);
    }
    void RegisterUI(IBLLAdvertiseMgrInterface* ui) override {
        offline_services::Trace("adv", ui != nullptr ? "RegisterUI" : "RegisterUI null");
        m_ui = ui;
    }
    void SetUserId(const wchar_t* userId) override {
        offline_services::Trace("adv", "SetUserId");
        m_userId = userId != nullptr ? userId : L"";
    }

private:
    IBLLAdvertiseMgrInterface* m_ui = nullptr;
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
