#pragma once
// How one row of a feature page's file list shows its item: the status text and its colour
// class, the status icon, the progress bar, the row buttons and the vertical placement, all
// derived from the item's stage, mission state, progress and error each time the row is drawn.
// The PDF pages' lists share it; RowLookFor is pure, ApplyRowLook writes it into a row panel
// found by the row template's widget names. UI thread.

#include <string>

namespace SOUI {
class SWindow;
}

struct ConvertRowLook {
    bool known = false;           // false: a stage outside 0..3, the row keeps what it showed
    std::wstring statusText;      // translated
    std::wstring textClass;       // "ft-wryh-13--ct-…"
    bool showIcon = false;
    std::wstring iconSkin;        // when shown
    std::wstring statusTip;       // empty: none
    std::wstring statusCursor;    // "arrow" or "hand"
    bool showProgress = false;
    std::wstring barSkin;         // when shown
    bool openEnabled = false;
    bool removeEnabled = true;
    std::wstring stateTop;        // extend_top of winState
    std::wstring progressTop;     // extend_top of winProgress
    std::wstring textLeft;        // extend_left of itemTextStatus
    std::wstring startSkin;       // skin of btnLvStart; empty leaves it
    int progress = 0;             // the bar's value
};

// `progress` is truncated toward zero; a working row shows at most 99. errorCode and errorText are used only for a failed row.
ConvertRowLook RowLookFor(int stage, int missionState, double progress, int errorCode, const std::wstring& errorText);

// The names of a row template's widgets that ApplyRowLook writes; the defaults are the PDF
// pages' names, a list whose template names them otherwise passes its own.
struct ConvertRowWidgetNames {
    const wchar_t* statusText = L"itemTextStatus";
    const wchar_t* icon = L"iconStatus";
    const wchar_t* status = L"winStatus";
    const wchar_t* state = L"winState";
    const wchar_t* progressBox = L"winProgress";
    const wchar_t* bar = L"proProgress";
    const wchar_t* start = L"btnLvStart";
    const wchar_t* open = L"btn_lvopenfiledir";
    const wchar_t* remove = L"btnLvRemove";
};

// Writes `look` into the row panel's widgets named by `names`: the status text, icon, status
// box, state box, progress box and bar, and the start, open and remove buttons. Missing widgets
// are skipped.
void ApplyRowLook(SOUI::SWindow* rowPanel, const ConvertRowLook& look,
                  const ConvertRowWidgetNames& names = ConvertRowWidgetNames());
