/*
 * Runs the strip at the bottom of the main window. OnInit looks up the widgets, starts the
 * advertisement page, applies the skins and routes the three buttons into one click handler. The
 * web view reports back through OnWebViewNotify, which shows or hides the page, and the
 * advertisement library fetches the user id through OnBeforeAdClick. A widget that the lookup does
 * not find leaves a null pointer, so the code tests each pointer before using it.
 */
#include "SPartBottom.h"

#include "AccountManager.h"
#include "CheckForUpdate.h"
#include "CjJsonCpp.h"
#include "CtrlNames.h"
#include "EventWkeNotify.h"
#include "OpenProductWebSite.h"
#include "ProductIdentity.h"
#include "WebAddress.h"
#include "SApplication.h"
#include "SButton.h"
#include "SCtrlPart.h"
#include "SEventIds.h"
#include "SEventSlot.h"
#include "SHostWnd.h"
#include "SWkeWebkit.h"
#include "ThemeStyles.h"
#include "WinUser.h"

using SOUI::EventArgs;
using SOUI::SStringW;
using SOUI::Tr;

// The identity is loaded here because OnInit already needs its version code and advertisement
// service base.
SPartBottom::SPartBottom(SOUI::SHostWnd* mainWnd, SOUI::SCtrlPart* part)
    : ISCtrlPartHandler(mainWnd, part), m_identity(ProductIdentity::Load()) {}

SPartBottom::~SPartBottom() = default;

HWND SPartBottom::MainHwnd() const { return m_pOwnerWnd != nullptr ? m_pOwnerWnd->GetHwnd() : nullptr; }

void SPartBottom::OnInit() {
    SetupAdView();
    m_pBtnWeb = FindButton(CtrlName(CN_btn_web));
    m_pBtnCustomer = FindButton(CtrlName(CN_btn_customer));
    m_pBtnUpdate = FindButton(CtrlName(CN_btn_update));
    m_pVersion = FindChildByName(CtrlName(CN_version));
    ApplyButtonSkins();
    // One handler serves all three buttons and tells them apart by the event's sender.
    for (SOUI::SWindow* button : {m_pBtnWeb, m_pBtnCustomer, m_pBtnUpdate}) {
        if (button != nullptr) button->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SPartBottom::OnButtonClick, this));
    }
    if (m_pVersion != nullptr) m_pVersion->SetWindowText(Tr(L"版本号：v") + kVersionText);
    if (m_pBtnUpdate != nullptr) {
        // The same comparison as the update check, so the button shows exactly when it would
        // offer an update.
        IAccountServerConfig* config = AccountManager::Instance()->GetServerConfig();
        const std::wstring latest = config != nullptr ? config->GetLatestVersion() : L"";
        m_pBtnUpdate->SetVisible(IsNewerVersion(latest, m_identity.versionCode) ? TRUE : FALSE, TRUE);
    }
    // Set last: until now SetButtonSkins only stores names, and from here on it also applies them.
    m_initialised = true;
}

void SPartBottom::SetupAdView() {
    m_pAdView = m_pPartWnd != nullptr ? m_pPartWnd->FindChildByName2<SOUI::SWkeWebkit>(CtrlName(CN_ui_ad)) : nullptr;
    if (m_pAdView != nullptr) {
        // Subscribed before the url is set, so that no notification from the load can be missed.
        m_pAdView->SubscribeEvent(SOUI::EVT_WKE_NOTIFY, SOUI::Subscriber(&SPartBottom::OnWebViewNotify, this));
        IAccountServerConfig* config = AccountManager::Instance()->GetServerConfig();
        const std::wstring address = config != nullptr && config->IsAdEnabled() ? AdPageAddress() : L"";
        // Only a web address is loaded; without one the strip stays empty.
        if (IsOpenableWebAddress(address)) {
            m_pAdView->SetAttribute(L"url", address.c_str());
        } else {
            m_pAdView->SetVisible(FALSE, TRUE);
        }
    }
    // Done even without a view; the advertisement object then gets a null one.
    m_advertise.SetView(m_pAdView);
    m_advertise.SetOwner(this);
    m_advertise.BindJsFunctions();
}

std::wstring SPartBottom::AdPageAddress() {
    IAccountUrlBuilder* urls = AccountManager::Instance()->GetUrlBuilder();
    if (urls == nullptr) return L"";
    CjJsonCpp json;
    json.stringValues[L"theme"] = SOUI::GetCurrentThemeName().str();
    json.stringValues[L"dev"] = L"soui";
    return urls->BuildUrl(json.ToJsonW().c_str(), kAdPagePath, m_identity.adServiceBase.c_str());
}

// An empty argument keeps the current skin, so a caller can change one button alone: with only
// `update` filled, the web and customer skins stay as they are.
void SPartBottom::SetButtonSkins(SStringW web, SStringW customer, SStringW update) {
    if (!web.IsEmpty()) m_webSkin = web;
    if (!customer.IsEmpty()) m_customerSkin = customer;
    if (!update.IsEmpty()) m_updateSkin = update;
    if (m_initialised) ApplyButtonSkins();
}

void SPartBottom::ApplyButtonSkins() {
    const std::pair<SOUI::SWindow*, const SStringW*> buttons[] = {
        {m_pBtnWeb, &m_webSkin}, {m_pBtnCustomer, &m_customerSkin}, {m_pBtnUpdate, &m_updateSkin}};
    for (const auto& [button, skin] : buttons) {
        if (button == nullptr) continue;
        button->SetAttribute(L"skin", *skin, TRUE);
        button->Invalidate();
    }
}

// The null test must come first: a button that was not found is a null member, and a null sender
// would match it.
bool SPartBottom::OnButtonClick(EventArgs* evt) {
    auto* sender = evt != nullptr ? dynamic_cast<SOUI::SWindow*>(evt->sender) : nullptr;
    if (sender == nullptr) return true;
    if (sender == m_pBtnWeb) {
        (void)OpenProductWebSite(MainHwnd());
    } else if (sender == m_pBtnCustomer) {
        (void)OnCustomerButton();
    } else if (sender == m_pBtnUpdate) {
        (void)OnUpdateButton();
    }
    return true;
}

// False when there is no URL builder or when the call returns 0.
bool SPartBottom::OnCustomerButton() {
    IAccountUrlBuilder* urls = AccountManager::Instance()->GetUrlBuilder();
    if (urls == nullptr) return false;
    return urls->OpenCustomerService(kProductTitle, L"pc_button", 0, m_identity.appServiceBase.c_str()) != 0;
}

bool SPartBottom::OnUpdateButton() {
    // Posted, not sent, so the click handler returns before the check starts. The low word is the
    // command id 4 and the high word the notify code 0; the caption's OnCommand ignores any other
    // notify code.
    PostMessageW(MainHwnd(), WM_COMMAND, MAKEWPARAM(kCmdCheckUpdate, 0), 0);
    return true;
}

void SPartBottom::OnBeforeAdClick(CBLLAdvertiseUI* ui) {
    IBLLAdvertiseMgr* manager = ui != nullptr ? ui->GetManager() : nullptr;
    if (manager == nullptr) return;
    IAccountUser* user = AccountManager::Instance()->GetUser();
    // Without a user the id is set to empty, which replaces the id of an earlier user.
    const std::wstring id = user != nullptr ? user->GetUserId() : L"";
    manager->SetUserId(id.c_str());
}

bool SPartBottom::OnWebViewNotify(EventArgs* evt) {
    auto* notify = dynamic_cast<SOUI::EventWkeNotify*>(evt);
    if (notify == nullptr || m_pAdView == nullptr) return false;
    // Code 1 shows the view and code 2 hides it; other codes leave it as it is.
    if (notify->code == 1) {
        m_pAdView->SetVisible(TRUE, TRUE);
        m_pAdView->Invalidate();
    } else if (notify->code == 2) {
        m_pAdView->SetVisible(FALSE, TRUE);
        m_pAdView->Invalidate();
    }
    // Other subscribers still see the event.
    return false;
}
