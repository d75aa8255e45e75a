#include "SDlgBaseWnd.h"

#include "ThemeStyles.h"
#include "TooltipManagerSwap.h"
#include "UiDispatcher.h"
#include "WindowBaseSteps.h"

namespace SOUI {

namespace {

// Only this window's own target role runs dispatcher messages, and only messages that are
// outstanding at their handler: a stale or forged lParam is compared, never read.
void RunDispatcherMessage(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    if (hwnd == nullptr || hwnd != dispatcher.GetTargetWindow()) return;
    const std::shared_ptr<DispatcherHandler> handler = dispatcher.FindHandler(static_cast<int>(wParam));
    if (handler == nullptr) return;
    handler->RunOutstanding(reinterpret_cast<const DispatcherMessage*>(lParam));
}

}  // namespace

SDlgBaseWnd::SDlgBaseWnd(const SStringW& layoutName) : SHostWnd(layoutName) {}

SDlgBaseWnd::~SDlgBaseWnd() {
    // Destroyed while this map still answers WM_DESTROY, so the tooltip manager leaves its loop.
    if (IsWindow()) DestroyWindow();
    ReleaseWindowThemeStyles(m_stylePool);
}

BOOL SDlgBaseWnd::InitFromXml(pugi::xml_node xmlNode) {
    InitWindowThemeStyles(xmlNode, m_stylePool);
    return SHostWnd::InitFromXml(xmlNode);
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        UiDispatcher::Instance().FlushQueued();
        break;
    case WM_CREATE:
        lResult = OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
        if (m_bSwapToolTip) InstallTooltipManager(*this);
        return TRUE;
    case WM_DESTROY:
        if (m_bSwapToolTip) RemoveTooltipManager(*this);
        OnDestroy();
        lResult = 0;
        return TRUE;
    case kUiDispatcherMessage:
        RunDispatcherMessage(m_hWnd, wParam, lParam);
        lResult = 0;
        return TRUE;
    default:
        break;
    }
    if (RunSharedBaseSteps(*this, m_parts, msg, wParam, lParam, lResult)) return TRUE;
    if (SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
    OnDpiMessage(msg, wParam, lParam);
    return FALSE;
}

}  // namespace SOUI
