/*
 * Gives a page its feedback around a drop: a hover state on the zone and a modal tip.
 */
#include "PageDropHint.h"

#include "CDlgModalStack.h"
#include "SApplication.h"
#include "SDlgTipChina.h"
#include "SWindow.h"

using namespace SOUI;

void SetDropZoneHover(SWindow* dropZone, bool over) {
    if (dropZone == nullptr) return;
    // Clearing comes before the visibility test, so a zone hidden in mid-drag still loses its
    // hover.
    if (!over) {
        dropZone->ModifyState(0, WndState_Hover, TRUE);
    } else if (dropZone->IsVisible()) {
        dropZone->ModifyState(WndState_Hover, 0, TRUE);
    }
}

void ShowNoFileListTip() {
    auto tr = [](const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); };
    SDlgTipChina tip(tr(L"提示"), tr(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"), L"", L"", tr(L"确认"), L"");
    tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
}
