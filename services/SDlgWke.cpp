/*
 * Hosts an account-service page in a dialog that takes its size from the page. LoadPage picks the
 * address by dialog type, binds the script functions for that type and hands the address to the
 * web view, whose load-state message then leads to the final layout or the error panel. Script
 * functions find their dialog through the window map and post their codes, so closing or switching
 * pages happens in message handling, not inside the script call. The closes handled here go
 * through RequestEnd, which acts once. The register path and the window map are shared by all
 * dialogs of the process.
 */
#include "SDlgWke.h"

#include <gtk/gtk.h>

#include <map>

#include "AccountManager.h"
#include "SApplication.h"
#include "SWkeWebkit.h"
#include "Shell.h"
#include "UsageStatistics.h"
#include "Utf.h"
#include "WebAddress.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kDefaultRegisterPath = L"Index/UserLogin/DoRegister?";
constexpr size_t kMaxRegisterPath = 256;
constexpr int kLoadingSide = 140;
constexpr int kErrorSide = 160;
constexpr int kUntabledSide = 400;
constexpr int kCornerRound = 17;
constexpr int kCornerShadow = 4;

// Shared by the process: a path set by one login page is still used by register pages opened
// later.
std::wstring& RegisterPathSlot() {
    static std::wstring path = kDefaultRegisterPath;
    return path;
}

std::function<void(const std::wstring&)>& ClipboardSink() {
    static std::function<void(const std::wstring&)> sink;
    return sink;
}

// Living dialogs by window, so a script call finds its dialog from the view's host.
std::map<HWND, SDlgWke*>& Dialogs() {
    static std::map<HWND, SDlgWke*> dialogs;
    return dialogs;
}

// Page sizes before scaling. Types missing here, such as kRegister, make TableSize return nothing,
// and Refresh then uses kUntabledSide.
const std::map<int, CSize>& SizeTable() {
    static const std::map<int, CSize> table = {
        {SDlgWke::kLogin, CSize(400, 480)}, {SDlgWke::kUserCenter, CSize(460, 560)}, {SDlgWke::kAbout, CSize(750, 470)},
        {SDlgWke::kFeedback, CSize(568, 622)}};
    return table;
}

// Types whose loaded page is a rounded card without the caption strip's height.
bool IsCardType(int type) {
    return type == SDlgWke::kLoginFromPage || type == SDlgWke::kRegister || type == SDlgWke::kUserCenterRound;
}

const wkeFunctionTable* Engine() { return SWkeWebkit::GetEngine(); }

int ArgInt(jsExecState es, int index) {
    const wkeFunctionTable* wke = Engine();
    return wke->jsToInt(es, wke->jsArg(es, index));
}

std::wstring ArgText(jsExecState es, int index, bool persistent) {
    const wkeFunctionTable* wke = Engine();
    const jsValue value = wke->jsArg(es, index);
    const wchar_t* text = persistent ? wke->jsToStringW(es, value) : wke->jsToTempStringW(es, value);
    // The text is copied here, so the caller holds no pointer into the engine, whichever
    // conversion was used.
    return text != nullptr ? text : L"";
}

// Only an absolute http or https address reaches the desktop's opener, as one argument.
void OpenWebAddress(HWND owner, const std::wstring& address) {
    if (!IsOpenableWebAddress(address)) return;
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CopyToClipboard(const std::wstring& text) {
    // An installed sink replaces the desktop clipboard entirely.
    if (ClipboardSink()) {
        ClipboardSink()(text);
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    const std::string utf8 = win32::EncodeUtf8(text);
    gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
}

}  // namespace

SDlgWke::SDlgWke(const SStringW& layoutName)
    : SDlgBase(layoutName), m_serviceBase(AccountManager::Instance()->GetAccountServiceBase().c_str()) {}

SDlgWke::~SDlgWke() {
    // Searches by object, not by window handle, so the entry goes whatever m_hWnd holds by now. A
    // stale entry would hand script calls a deleted dialog.
    for (auto it = Dialogs().begin(); it != Dialogs().end();) {
        it = it->second == this ? Dialogs().erase(it) : std::next(it);
    }
}

std::optional<CSize> SDlgWke::TableSize(int type) {
    const auto it = SizeTable().find(type);
    if (it == SizeTable().end()) return std::nullopt;
    return it->second;
}

std::wstring SDlgWke::RegisterPagePath() { return RegisterPathSlot(); }

void SDlgWke::ResetRegisterPagePathForTesting() { RegisterPathSlot() = kDefaultRegisterPath; }

bool SDlgWke::IsRegisterPath(const std::wstring& text) {
    // Letters, digits, underscores and inner slashes pass, up to 256 characters.
    // "Index/UserLogin/DoRegister" is accepted; "/Index", "a?b", "../a" and anything with a scheme
    // are refused, because the leading slash, "?", "." and ":" are not allowed.
    if (text.empty() || text.size() > kMaxRegisterPath || text[0] == L'/') return false;
    for (wchar_t c : text) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'_' || c == L'/';
        if (!ok) return false;
    }
    return true;
}

void SDlgWke::SetClipboardSinkForTesting(std::function<void(const std::wstring&)> sink) {
    ClipboardSink() = std::move(sink);
}

bool SDlgWke::IsErrorShown() const { return m_wndError != nullptr && m_wndError->IsVisible(); }

// --- messages and events ---

BOOL SDlgWke::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                   DWORD dwMsgMapID) {
    // Messages for another message map belong to the base; the cases below are for the main map.
    if (dwMsgMapID != 0) return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    switch (msg) {
    case WM_INITDIALOG:
        // The base first: its mask timer and the window's own scale.
        SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
        OnInitDialog();
        lResult = TRUE;
        return TRUE;
    case kMsgEndCode:
        // The code travels as an unsigned WPARAM, so it is cast back through the signed type: a
        // posted -1 arrives as -1, not as a huge number.
        if (IsWindow()) OnEndCode(static_cast<int>(static_cast<LONG_PTR>(wParam)));
        lResult = 0;
        return TRUE;
    case SWkeWebkit::kMsgLoadState:
        if (IsWindow()) OnPageState(static_cast<int>(static_cast<LONG_PTR>(wParam)));
        lResult = 0;
        return TRUE;
    case WM_CLOSE:
        // Not passed to the base, so closing the window takes the same guarded path as the close
        // button.
        RequestEnd(kEndClosed);
        lResult = 0;
        return TRUE;
    case WM_DPICHANGED: {
        // The base handles the change first, as the new layout reads GetScale. Before OnInitDialog
        // has finished there is nothing to lay out.
        const BOOL handled = SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
        if (m_initialised) RelayoutAtNewScale();
        return handled;
    }
    default:
        return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    }
}

BOOL SDlgWke::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() == EVT_CMD && !pEvt->nameFrom.IsEmpty()) {
        if (pEvt->nameFrom == L"btn_close") {
            RequestEnd(kEndClosed);
            return TRUE;
        }
        if (pEvt->nameFrom == L"btn_flush") {
            Refresh();
            return TRUE;
        }
        if (pEvt->nameFrom == L"btn_fail_cutomer") {
            // Without a URL builder the click is still consumed, and nothing opens.
            if (IAccountUrlBuilder* urls = AccountManager::Instance()->GetUrlBuilder()) {
                urls->OpenCustomerService(m_productTitle.c_str(), L"pc_button", 0, m_serviceBase.c_str());
            }
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

void SDlgWke::RequestEnd(int code) {
    // A button, WM_CLOSE and a posted script code can all ask for the end; the first one sets the
    // result and later ones are dropped.
    if (m_endRequested) return;
    m_endRequested = true;
    EndDialog(code);
}

void SDlgWke::OnEndCode(int code) {
    // Translates a page's code into an action. 0, 1 and -2 end the dialog with that same value, -1
    // and -3 end it with another, 12 and 14 keep it open and switch to the register or login page,
    // and unknown codes are ignored.
    switch (code) {
    case 0:
    case 1:
    case -2:
        RequestEnd(code);
        break;
    case 12:
        Reload(kRegister);
        break;
    case 14:
        Reload(kLoginFromPage);
        break;
    case -1:
        RequestEnd(kEndPageClosed);
        break;
    case -3:
        RequestEnd(1);
        break;
    default:
        break;
    }
}

// --- initialisation and loading ---

void SDlgWke::OnInitDialog() {
    m_wndRoot = FindChildByName(L"wnd_root");
    m_wndError = FindChildByName(L"wnd_error");
    m_caption = FindChildByName(L"caption_wke");
    m_wndLoading = FindChildByName(L"wnd_loading");
    m_web = FindChildByName2<SWkeWebkit>(L"wke_test");
    m_title = FindChildByName(L"title_name");
    // Registered before LoadPage, so a script call made while the page loads already finds its
    // dialog.
    Dialogs()[m_hWnd] = this;

    ShowError(false);
    CollapseCaption();
    SetCornerStyle(kCornerShadow);
    ShowLoading(true);
    LoadPage();
    // Set last: until then a scale change goes to the base alone.
    m_initialised = true;
}

std::wstring SDlgWke::BuildPageUrl() {
    AccountManager* account = AccountManager::Instance();
    switch (m_type) {
    case kLogin:
    case kLoginFromPage:
        return account->BuildLoginUrl();
    case kUserCenter:
    case kUserCenterRound:
        return account->BuildUserCenterUrl();
    case kAbout:
        return account->BuildAboutUrl();
    case kRegister:
        return account->BuildRegisterUrl(RegisterPathSlot());
    case kFeedback:
        return account->BuildFeedbackUrl();
    default:
        // An unknown type has no address, which LoadPage turns into the error panel.
        return L"";
    }
}

void SDlgWke::LoadPage() {
    const wkeFunctionTable* wke = Engine();
    // Without the engine or its bind entry the bindings are skipped, and loading goes on.
    const bool canBind = wke != nullptr && wke->jsBindFunction != nullptr;
    auto bind = [&](const char* name, jsNativeFunction fn) {
        if (canBind) wke->jsBindFunction(name, fn, 1);
    };
    // All bindings are made before the web view gets the address below, so a page script that runs
    // early finds its function.
    bind("jsCopyTextData", &JsCopyTextData);
    bind("jsCommonTipDlg", &JsCommonTipDlg);
    // Cleared for each load, so a scale change meanwhile does not lay the dialog out to the
    // previous page's content.
    m_loadStatus = kNotLoaded;

    m_pageUrl = BuildPageUrl().c_str();
    switch (m_type) {
    case kLogin:
    case kLoginFromPage:
    case kRegister:
        bind("jsLoginDlgNotify", &JsLoginDlgNotify);
        break;
    case kUserCenter:
    case kUserCenterRound:
        bind("UserinfoDlgNotify", &UserinfoDlgNotify);
        break;
    case kAbout:
        bind("jsAboutDlgNotify", &JsAboutDlgNotify);
        break;
    case kFeedback:
        bind("fb_close", &FbClose);
        bind("fb_OpenUrl", &FbOpenUrl);
        break;
    default:
        break;
    }
    if (m_type == kLoginFromPage && m_title != nullptr) {
        SApplication* app = SApplication::getSingletonPtr();
        m_title->SetWindowText(app != nullptr ? app->tr(L"登录", L"text") : SStringW(L"登录"));
    }
    if (m_web != nullptr) m_web->SetAttribute(L"url", m_pageUrl);
    if (m_pageUrl.IsEmpty() || m_web == nullptr) {
        // No page to wait for: straight to the error panel, and nothing to report.
        ShowLoading(false);
        CollapseCaption();
        ShowError(true);
    }
}

void SDlgWke::OnPageState(int state) {
    const CRect padding = RootPadding();
    // A collapsed strip has no height.
    CRect captionRect;
    // Read before CollapseCaption below hides the strip.
    if (m_caption != nullptr && m_caption->IsVisible()) captionRect = m_caption->GetWindowRect();
    if (state == SWkeWebkit::kLoaded) {
        m_loadStatus = 0;
        ShowError(false);
        const CSize content = m_web != nullptr ? m_web->GetContentSize() : CSize();
        // The window wraps the page plus the root's padding: content of 400 by 480 with 10 on each
        // side gives 420 by 500, plus the height of a visible caption for types that are not
        // cards.
        const int width = content.cx + padding.left + padding.right;
        int height = content.cy + padding.top + padding.bottom;
        if (!IsCardType(m_type)) height += captionRect.Height();
        SetCornerStyle(IsCardType(m_type) ? kCornerRound : 0);
        CollapseCaption();
        ResizeKeepingCorner(width, height);
        CenterWindow();
        // Hiding the loading panel does not resize the window, so the size just set stays; it
        // gives the web view its area back.
        ShowLoading(false);
        CenterWindow();
        if (m_web != nullptr) m_web->SetFocus();
        return;
    }
    // States other than loaded, failed and timed out change nothing.
    if (state == SWkeWebkit::kLoadFailed || state == SWkeWebkit::kLoadTimedOut) {
        m_loadStatus = kNotLoaded;
        CollapseCaption();
        ShowError(true);
        ReportWebPageLoadFail(m_pageUrl.str());
    }
}

void SDlgWke::RelayoutAtNewScale() {
    // A loaded page is laid out again by the page-state handling. A page still loading, or one
    // that failed, keeps its square: passing the not-loaded status on would show the error
    // panel and report a failure that never happened.
    if (m_loadStatus == 0) {
        OnPageState(SWkeWebkit::kLoaded);
        return;
    }
    if (IsErrorShown()) {
        // Showing the panel again applies the error square at the new scale and centres it,
        // without a second failure report.
        ShowError(true);
        return;
    }
    if (m_loadingShown) {
        ShowLoading(true);
        CenterWindow();
    }
}

void SDlgWke::Reload(int type) {
    // Changed before LoadPage, which chooses both the address and the bindings by this type.
    m_type = type;
    ShowError(false);
    CollapseCaption();
    ShowLoading(true);
    CenterWindow();
    LoadPage();
}

void SDlgWke::Refresh() {
    const CRect padding = RootPadding();
    const std::optional<CSize> size = TableSize(m_type);
    // Goes straight to the expected page size instead of the loading square. For kAbout at scale
    // 150 that is 1125 by 705, before padding.
    const int width = size ? Scaled(size->cx) : kUntabledSide;
    const int height = size ? Scaled(size->cy) : kUntabledSide;
    ResizeKeepingCorner(width + padding.left + padding.right, height + padding.top + padding.bottom);
    // A page that never answers keeps the dialog at the table size.
    if (m_web != nullptr) m_web->SetWatchEnabled(false);
    ShowError(false);
    CollapseCaption();
    ShowLoading(false);
    CenterWindow();
    LoadPage();
}

// --- the dialog's look ---

void SDlgWke::ShowLoading(bool show) {
    // Recorded even when the layout has no loading panel, because RelayoutAtNewScale relies on it.
    m_loadingShown = show;
    if (m_wndLoading != nullptr) m_wndLoading->SetVisible(show ? TRUE : FALSE, TRUE);
    if (show) {
        const CRect padding = RootPadding();
        ResizeKeepingCorner(Scaled(kLoadingSide) + padding.left + padding.right,
                            Scaled(kLoadingSide) + padding.top + padding.bottom);
    }
    // The view is shrunk to nothing while loading, not hidden; its visibility belongs to
    // ShowError.
    if (m_web != nullptr) m_web->SetAttribute(L"size", show ? L"0,0" : L"-2,-2");
    if (m_wndRoot != nullptr) m_wndRoot->RequestRelayout();
}

void SDlgWke::ShowError(bool show) {
    if (m_wndError != nullptr) m_wndError->SetVisible(show ? TRUE : FALSE, TRUE);
    // Panel and web view are never shown together, so a reload must call ShowError(false) to bring
    // the view back.
    if (m_web != nullptr) m_web->SetVisible(show ? FALSE : TRUE, TRUE);
    // Hiding the panel leaves size and corners alone; the caller sets them next.
    if (!show) return;
    ResizeKeepingCorner(Scaled(kErrorSide), Scaled(kErrorSide));
    CenterWindow();
    SetCornerStyle(kCornerShadow);
}

void SDlgWke::CollapseCaption() {
    if (m_caption == nullptr) return;
    // Safe to repeat: a strip that is already collapsed stays so. The parent is laid out again so
    // that the freed space is used.
    m_caption->SetAttribute(L"pos", L"0,0,0,0");
    m_caption->SetVisible(FALSE, TRUE);
    if (SWindow* parent = m_caption->GetParent()) parent->RequestRelayout();
}

void SDlgWke::SetCornerStyle(int corner) {
    if (m_web != nullptr) {
        m_web->SetAttribute(L"corner", SStringW(std::to_wstring(corner).c_str()));
        m_web->SetAttribute(L"class", L"gts_wke_bkgnd_page");
    }
    // Any corner other than 0 selects the rounded background and shadow, so 4 and 17 differ just
    // in the web view's own corner; 0 selects the bordered frame.
    const bool round = corner != 0;
    if (m_wndRoot != nullptr) m_wndRoot->SetAttribute(L"class", round ? L"gts_wke_bkgnd_round" : L"gts_wke_bkgnd_normal");
    if (SWindow* root = GetRoot()) root->SetAttribute(L"bkgndSkin", round ? L"gs_bg_round_shadow" : L"gs_bg_border_shadow");
}

void SDlgWke::ResizeKeepingCorner(int width, int height) {
    CRect rc;
    GetWindowRect(&rc);
    // The top-left corner stays, so the window grows to the right and down; callers that want it
    // centred call CenterWindow afterwards.
    SetWindowPos(nullptr, rc.left, rc.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The 50 rounds to the nearest pixel: 470 at scale 125 is 587.5 and becomes 588.
int SDlgWke::Scaled(int value) const { return (value * GetScale() + 50) / 100; }

CRect SDlgWke::RootPadding() const {
    SWindow* root = GetRoot();
    return root != nullptr ? root->GetPaddingPx() : CRect();
}

// --- script functions ---

SDlgWke* SDlgWke::FromExecState(jsExecState es) {
    const wkeFunctionTable* wke = Engine();
    if (wke == nullptr) return nullptr;
    SWkeWebkit* web = SWkeWebkit::FromWebView(wke->jsGetWebView(es));
    if (web == nullptr || web->GetContainer() == nullptr) return nullptr;
    // Looked up by host window instead of trusting a stored pointer: a view in some other window,
    // or one whose dialog has been destroyed, gives null and the script functions then do nothing.
    const auto it = Dialogs().find(web->GetContainer()->GetHostHwnd());
    return it != Dialogs().end() ? it->second : nullptr;
}

jsValue SDlgWke::JsCopyTextData(jsExecState es, void* /*param*/) {
    if (FromExecState(es) != nullptr) CopyToClipboard(ArgText(es, 0, true));
    return Engine()->jsUndefined();
}

jsValue SDlgWke::JsCommonTipDlg(jsExecState es, void* /*param*/) {
    // Posted, so the dialog does not end while its page's script is still running; it closes as if
    // by the close button.
    if (SDlgWke* dlg = FromExecState(es)) dlg->PostMessage(WM_CLOSE);
    return Engine()->jsUndefined();
}

jsValue SDlgWke::Notify(jsExecState es, int openCode) {
    SDlgWke* dlg = FromExecState(es);
    if (dlg == nullptr) return Engine()->jsUndefined();
    // The first argument is the page's code and the second, where used, its text. openCode is the
    // code that means "open this address": 11 for the login pages, 2 for the user centre.
    const int code = ArgInt(es, 0);
    if (code == openCode) {
        OpenWebAddress(dlg->m_hWnd, ArgText(es, 1, false));
    } else if (code == 12 && openCode == 11) {
        // Only a plain relative path becomes the register page; anything else keeps the old one.
        const std::wstring path = ArgText(es, 1, false);
        // Stored before the message is posted, so the reload it causes reads the new path.
        // "Reg/New" becomes "Reg/New?". A refused path still switches to the register page, at the
        // path kept so far.
        if (IsRegisterPath(path)) RegisterPathSlot() = path + L"?";
        dlg->PostMessage(kMsgEndCode, 12);
    } else {
        // All other codes are forwarded unchecked, since OnEndCode ignores those it does not know.
        dlg->PostMessage(kMsgEndCode, static_cast<WPARAM>(static_cast<LONG_PTR>(code)));
    }
    return Engine()->jsUndefined();
}

jsValue SDlgWke::JsLoginDlgNotify(jsExecState es, void* /*param*/) { return Notify(es, 11); }

jsValue SDlgWke::UserinfoDlgNotify(jsExecState es, void* /*param*/) { return Notify(es, 2); }

jsValue SDlgWke::JsAboutDlgNotify(jsExecState es, void* /*param*/) {
    SDlgWke* dlg = FromExecState(es);
    if (dlg == nullptr) return Engine()->jsUndefined();
    const int code = ArgInt(es, 0);
    // The about page may close the dialog or open an address; any other code is dropped here and
    // not forwarded.
    if (code == -1) dlg->PostMessage(kMsgEndCode, static_cast<WPARAM>(static_cast<LONG_PTR>(-1)));
    if (code == 2) OpenWebAddress(dlg->m_hWnd, ArgText(es, 1, false));
    return Engine()->jsUndefined();
}

jsValue SDlgWke::FbClose(jsExecState es, void* /*param*/) {
    // The same -1 as the other pages send, so the dialog ends with kEndPageClosed.
    if (SDlgWke* dlg = FromExecState(es)) dlg->PostMessage(kMsgEndCode, static_cast<WPARAM>(static_cast<LONG_PTR>(-1)));
    return Engine()->jsUndefined();
}

jsValue SDlgWke::FbOpenUrl(jsExecState es, void* /*param*/) {
    // This function takes no code, so the address is argument 0.
    if (FromExecState(es) != nullptr) OpenWebAddress(GetDesktopWindow(), ArgText(es, 0, true));
    return Engine()->jsUndefined();
}

}  // namespace SOUI
