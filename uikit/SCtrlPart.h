#pragma once
// A control part ("part"): a caption-like region whose children come from the layout named
// by its "src" attribute and whose host messages go to its ISCtrlPartHandler. Setting "src"
// again replaces the widgets the previous source made. Owned by its parent; UI thread only.

#include <vector>

#include "ISCtrlPartHandler.h"
#include "SCaptionEx.h"

namespace SOUI {

class SCtrlPart : public SCaptionEx {
    SOUI_CLASS_NAME(SCtrlPart, SCaptionEx, L"part")
public:
    // "src" ("TYPE:name", or a name of type LAYOUT) loads the children of the document's
    // "include" element; every attribute then goes to the caption.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // WM_INITDIALOG, WM_COMMAND, WM_TIMER, WM_COPYDATA and messages at or above WM_USER go to
    // the handler first; unless it marks them handled on this window they go on to the caption.
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    // Borrowed; null forwards nothing.
    void SetPartHandler(ISCtrlPartHandler* handler) { m_pHandler = handler; }
    ISCtrlPartHandler* GetPartHandler() const { return m_pHandler; }
    // The last non-empty "src".
    SStringW GetSrc() const { return m_strSrc; }

private:
    void LoadSource(const SStringW& src);
    bool CallHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    SStringW m_strSrc;
    ISCtrlPartHandler* m_pHandler = nullptr;
    std::vector<SWND> m_srcChildren;  // the children the current source made
};

}  // namespace SOUI
