#pragma once
// The modal dialog that shows the service's web pages (login, registration, user centre, about,
// feedback) in a web view. It builds the page's address through the account manager, lets the
// page talk back through bound script functions, sizes itself around the page, shows a loading
// square while the page loads and an error panel when it fails (reporting the failure to the
// usage statistics). The caller sets the type, runs it modally and acts on the end code.
// Usually a local of the code that runs it; UI thread only (the engine calls the script
// functions on it too).
//
// Pages reach the script functions only from the service addresses (the engine's origin
// allow-list). A function that opens an address hands only an absolute http or https address
// to the desktop's opener; a page-supplied register path is kept only when it is a relative
// path of letters, digits, '_' and '/'.

#include <functional>
#include <optional>
#include <string>

#include "CSize.h"
#include "SDlgBase.h"
#include "wke.h"

namespace SOUI {

class SWkeWebkit;

class SDlgWke : public SDlgBase {
public:
    // Posted to the dialog's window by the script functions; wParam the page's code.
    static constexpr UINT kMsgEndCode = 1157;

    enum WebDialogType : int {
        kLogin = 1,
        kUserCenter = 4,
        kAbout = 5,
        kLoginFromPage = 7,
        kRegister = 8,
        kUserCenterRound = 9,
        kFeedback = 10,
    };
    // End codes beside the page's own 0, 1 and -2.
    static constexpr int kEndClosed = 2;
    static constexpr int kEndPageClosed = 8;
    static constexpr int kNotLoaded = -9999;

    explicit SDlgWke(const SStringW& layoutName = L"LAYOUTGLOBAL:XML_WKEDLG");
    ~SDlgWke() override;

    void SetType(int type) { m_type = type; }
    int GetType() const { return m_type; }
    // 0 once the page loaded; -9999 while not loaded or after a failure.
    int GetLoadStatus() const { return m_loadStatus; }
    const SStringW& GetPageUrl() const { return m_pageUrl; }
    bool IsLoadingShown() const { return m_loadingShown; }
    bool IsErrorShown() const;

    // The size-table entry of a type in layout units at 100 %; none for types without one.
    static std::optional<CSize> TableSize(int type);
    // The process-wide register page path ("Index/UserLogin/DoRegister?" at start).
    static std::wstring RegisterPagePath();
    static void ResetRegisterPagePathForTesting();
    // A relative path of letters, digits, '_' and '/' (at most 256 characters).
    static bool IsRegisterPath(const std::wstring& text);
    // Where "jsCopyTextData" puts its text instead of the desktop's clipboard (tests).
    static void SetClipboardSinkForTesting(std::function<void(const std::wstring&)> sink);

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void OnInitDialog();
    void LoadPage();
    void OnPageState(int state);
    void OnEndCode(int code);
    // The first end request decides the end code.
    void RequestEnd(int code);
    // After a DPI change: the dialog's current state at the new scale.
    void RelayoutAtNewScale();
    void Reload(int type);
    void Refresh();

    void ShowLoading(bool show);
    void ShowError(bool show);
    void CollapseCaption();
    void SetCornerStyle(int corner);
    // Resizes the window to `width` x `height` pixels at its current top-left corner.
    void ResizeKeepingCorner(int width, int height);
    int Scaled(int value) const;
    CRect RootPadding() const;
    std::wstring BuildPageUrl();

    // The dialog whose web view called, null when the view's widget or host is unknown.
    static SDlgWke* FromExecState(jsExecState es);
    // The login (opens on 11, register path on 12) and user-centre (opens on 2) notifications;
    // any other code is posted to the dialog.
    static jsValue Notify(jsExecState es, int openCode);
    static jsValue JsCopyTextData(jsExecState es, void* param);
    static jsValue JsCommonTipDlg(jsExecState es, void* param);
    static jsValue JsLoginDlgNotify(jsExecState es, void* param);
    static jsValue UserinfoDlgNotify(jsExecState es, void* param);
    static jsValue JsAboutDlgNotify(jsExecState es, void* param);
    static jsValue FbClose(jsExecState es, void* param);
    static jsValue FbOpenUrl(jsExecState es, void* param);

    int m_type = kLogin;
    int m_loadStatus = kNotLoaded;
    bool m_loadingShown = false;
    bool m_initialised = false;
    bool m_endRequested = false;
    SStringW m_pageUrl;
    SStringW m_productTitle = L"PelloraRODiver";
    SStringW m_serviceBase;

    SWindow* m_wndRoot = nullptr;
    SWindow* m_wndError = nullptr;
    SWindow* m_caption = nullptr;
    SWindow* m_wndLoading = nullptr;
    SWkeWebkit* m_web = nullptr;
    SWindow* m_title = nullptr;
};

}  // namespace SOUI
