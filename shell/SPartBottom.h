#pragma once
// Handler of the main window's bottom part ("part_bottom"): the web-site, customer-service and
// update buttons, the version text and the advertisement page with its link to the
// advertisement library. Made by the main window for its bottom part and destroyed with it;
// UI thread only.

#include "CBLLAdvertiseUI.h"
#include "IBLLAdvertiseUI.h"
#include "ISCtrlPartHandler.h"
#include "ProductIdentity.h"

namespace SOUI {
class EventArgs;
class SHostWnd;
class SWkeWebkit;
}  // namespace SOUI

class SPartBottom : public SOUI::ISCtrlPartHandler, public IBLLAdvertiseUI {
public:
    static constexpr const wchar_t* kVersionText = L"3.0.5";
    static constexpr const wchar_t* kAdPagePath = L"Index/Ad/newClientAd?";
    // Posted to the main window by the update button: the caption's manual update check.
    static constexpr WORD kCmdCheckUpdate = 4;

    // `mainWnd` receives the posted commands and owns the opened pages; `part` holds the widgets.
    // Loads the advertisement library: the program ends without it.
    SPartBottom(SOUI::SHostWnd* mainWnd, SOUI::SCtrlPart* part);
    virtual ~SPartBottom();

    void OnInit() override;
    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    LRESULT OnMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) override { return 0; }
    // No record is taken: the advertisement status reaches the view by a direct call.
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}

    virtual bool OnCustomerButton();
    virtual bool OnUpdateButton();
    // Each non-empty name replaces its button's skin; applied at once after OnInit, else there.
    void SetButtonSkins(SOUI::SStringW web, SOUI::SStringW customer, SOUI::SStringW update);

    // IBLLAdvertiseUI: the library learns the current user before each click.
    void OnBeforeAdClick(CBLLAdvertiseUI* ui) override;
    // The advertisement view's progress: loaded shows it, failed hides it. Never consumes.
    bool OnWebViewNotify(SOUI::EventArgs* evt);

    bool IsInitialised() const { return m_initialised; }
    CBLLAdvertiseUI& GetAdvertiseUI() { return m_advertise; }
    const SOUI::SStringW& GetWebSkin() const { return m_webSkin; }
    const SOUI::SStringW& GetCustomerSkin() const { return m_customerSkin; }
    const SOUI::SStringW& GetUpdateSkin() const { return m_updateSkin; }

protected:
    // The advertisement page's address from the account library's URL builder (JSON with the
    // theme and "dev", the page's path, the advertisement service); empty when none is built.
    virtual std::wstring AdPageAddress();

private:
    HWND MainHwnd() const;
    void SetupAdView();
    void ApplyButtonSkins();
    bool OnButtonClick(SOUI::EventArgs* evt);

    SOUI::SWindow* m_pBtnWeb = nullptr;
    SOUI::SWindow* m_pBtnCustomer = nullptr;
    SOUI::SWindow* m_pBtnUpdate = nullptr;
    SOUI::SWindow* m_pVersion = nullptr;
    SOUI::SStringW m_webSkin = L"gs_btn_web";
    SOUI::SStringW m_customerSkin = L"gs_btn_customer";
    SOUI::SStringW m_updateSkin = L"gs_btn_update";
    bool m_initialised = false;
    SOUI::SWkeWebkit* m_pAdView = nullptr;
    CBLLAdvertiseUI m_advertise;
    ProductIdentity m_identity;
};
