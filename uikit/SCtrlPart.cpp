/*
 * Fills a caption region from a layout document and offers host messages to a handler before the
 * caption sees them. The part remembers which children its current source made, so a new source
 * removes those and leaves the rest. The handler's answer travels through the window's
 * message-handled flag, which is cleared before each call.
 */
#include "SCtrlPart.h"

#include <algorithm>

#include "SApplication.h"

namespace SOUI {

namespace {

bool IsPartMessage(UINT msg) {
    return msg == WM_COPYDATA || msg == WM_COMMAND || msg == WM_TIMER || msg == WM_INITDIALOG || msg >= WM_USER;
}

}  // namespace

HRESULT SCtrlPart::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (name.CompareNoCase(L"src") == 0 && !value.IsEmpty()) LoadSource(value);
    return SCaptionEx::SetAttribute(name, value, bLoading);
}

void SCtrlPart::LoadSource(const SStringW& src) {
    // Handles, not pointers: a page may have destroyed one of them meanwhile.
    for (SWND swnd : m_srcChildren) {
        SWindow* child = SWindow::GetWindowFromSwnd(swnd);
        // The parent check spares a widget that has since been moved under another window.
        if (child != nullptr && child->GetParent() == this) DestroyChild(child);
    }
    m_srcChildren.clear();
    m_strSrc = src;

    SStringW type;
    SStringW name;
    if (!SplitResName(src, &type, &name)) {
        type = L"LAYOUT";
        name = src;
    }
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // When loading fails the old children are already gone and m_strSrc names the new source.
    if (app == nullptr || !app->LoadXmlDocument(doc, name, type)) return;

    // Children present before the load are noted so that only the new ones enter m_srcChildren;
    // the others survive the next source. Child indexes start at 1.
    std::vector<SWindow*> before;
    for (int i = 1; i <= GetChildrenCount(); ++i) before.push_back(GetChild(i));
    CreateChildren(doc.child("include"));
    for (int i = 1; i <= GetChildrenCount(); ++i) {
        SWindow* child = GetChild(i);
        if (std::find(before.begin(), before.end(), child) == before.end()) m_srcChildren.push_back(child->GetSwnd());
    }
    RequestRelayout();
}

bool SCtrlPart::CallHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    // Cleared first, so a flag left by an earlier message cannot count as this handler's answer.
    SetMsgHandled(FALSE);
    lResult = 0;
    if (m_pHandler == nullptr) return false;
    switch (msg) {
    case WM_COPYDATA:
        m_pHandler->OnCopyData(wParam, lParam);
        break;
    case WM_COMMAND:
        m_pHandler->OnCommand(HIWORD(wParam), LOWORD(wParam), lParam);
        break;
    case WM_TIMER:
        m_pHandler->OnTimer(wParam);
        break;
    case WM_INITDIALOG:
        m_pHandler->OnInit();
        break;
    default:
        // Only this branch takes a result from the handler; the four messages above always leave
        // 0.
        lResult = m_pHandler->OnMessage(msg, wParam, lParam);
        break;
    }
    return IsMsgHandled() != FALSE;
}

BOOL SCtrlPart::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (!IsPartMessage(msg)) return SCaptionEx::ProcessSwndMessage(msg, wParam, lParam, lResult);
    if (CallHandler(msg, wParam, lParam, lResult)) return TRUE;
    // The caption's map starts from a result of 0; the handler's answer stands unless the
    // caption handles the message itself.
    LRESULT captionResult = 0;
    const BOOL handled = SCaptionEx::ProcessSwndMessage(msg, wParam, lParam, captionResult);
    if (handled) lResult = captionResult;
    return handled;
}

}  // namespace SOUI
