/*
 * Derives a row's appearance from plain values in RowLookFor, then writes it to the widgets in
 * ApplyRowLook. The two are tied by conventions within the look: an empty start skin means "leave
 * the button's skin", and `known` false means that only the start button and the bar are updated.
 * No state is kept between draws, so each draw of a known stage must also undo what an earlier
 * stage left behind, such as a failure's tip or icon.
 */
#include "ConvertRowLook.h"

#include <algorithm>

#include "ConvertItem.h"
#include "SApplication.h"
#include "SProgress.h"
#include "SWindow.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

// The skin shows what a click would do next: start, cancel or run again. Other states give an
// empty text, which ApplyRowLook takes as no change.
const wchar_t* StartSkinFor(int missionState) {
    switch (missionState) {
    case MissionNone: return L"list_btn_start";
    case MissionActive: return L"list_btn_cancel";
    case MissionEnded: return L"list_btn_rerun";
    default: return L"";
    }
}

SWindow* Find(SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

// Rows are redrawn every second: an attribute that already has its value is not set again (a set
// restyles and lays the row out anew).
void SetIfChanged(SWindow* window, const wchar_t* name, const std::wstring& value) {
    SStringW current;
    // A failed read falls through to the set, so an attribute that cannot be read is written on
    // each call.
    if (window->GetAttribute(name, &current) && current.str() == value) return;
    window->SetAttribute(name, value.c_str());
}

}  // namespace

ConvertRowLook RowLookFor(int stage, int missionState, double progress, int errorCode, const std::wstring& errorText) {
    ConvertRowLook look;
    look.startSkin = StartSkinFor(missionState);
    look.progress = static_cast<int>(progress);
    // Engines count a page or pass as it starts: 100 belongs to a finished row alone.
    if (stage == StageWorking) look.progress = std::min(look.progress, 99);
    // Leaves with only the start skin and the progress filled in. The range test relies on
    // StageIdle and StageFailed being the lowest and highest stages.
    if (stage < StageIdle || stage > StageFailed) return look;
    look.known = true;
    look.statusCursor = L"arrow";
    const bool idle = stage == StageIdle;
    // An idle row hides its progress box, so its state box takes the larger top offset; the other
    // stages move up to make room for the bar.
    look.stateTop = idle ? L"14" : L"10";
    look.progressTop = idle ? L"0" : L"4";
    // The offset of 4 goes to the done and failed stages, the same two that show an icon, and sets
    // the text apart from it.
    look.textLeft = (stage == StageIdle || stage == StageWorking) ? L"0" : L"4";
    look.showProgress = !idle;
    // The doubled percent sign prints one: 42 gives "42 %". Idle and failed rows show words
    // instead.
    const std::wstring percent = win32::FormatW(L"%d %%", look.progress);
    switch (stage) {
    case StageIdle:
        look.statusText = SOUI::Tr(L"待处理").str();
        look.textClass = L"ft-wryh-13--ct-1779E2";
        look.removeEnabled = true;
        break;
    case StageWorking:
        look.statusText = percent;
        look.textClass = L"ft-wryh-13--ct-333333";
        look.barSkin = L"list_progress_bar_pos1";
        look.removeEnabled = false;
        break;
    case StageDone:
        // The given progress is shown as it is: done does not force it to 100.
        look.statusText = percent;
        look.textClass = L"ft-wryh-13--ct-08AF62";
        look.showIcon = true;
        look.iconSkin = L"list_icon_success";
        look.barSkin = L"list_progress_bar_pos1";
        look.openEnabled = true;
        look.removeEnabled = true;
        break;
    case StageFailed:
        look.statusText = SOUI::Tr(L"失败").str();
        look.textClass = L"ft-wryh-13--ct-F73838";
        look.showIcon = true;
        look.iconSkin = L"list_icon_fail";
        // A translation must keep %d before %s, since the code and the text are passed in that
        // order.
        look.statusTip = win32::FormatW(SOUI::Tr(L"错误代码：%d\r\n错误信息：%s").str(), errorCode, errorText);
        look.statusCursor = L"hand";
        look.barSkin = L"list_progress_bar_pos2";
        look.removeEnabled = true;
        break;
    }
    return look;
}

void ApplyRowLook(SWindow* rowPanel, const ConvertRowLook& look, const ConvertRowWidgetNames& names) {
    if (rowPanel == nullptr) return;
    // The start button and the bar come before the `known` test because their values are valid for
    // any stage.
    if (SWindow* start = Find(rowPanel, names.start); start != nullptr && !look.startSkin.empty()) {
        SetIfChanged(start, L"skin", look.startSkin);
    }
    // The cast also skips a widget that has the bar's name but is not an SProgress.
    if (auto* bar = dynamic_cast<SProgress*>(Find(rowPanel, names.bar)); bar != nullptr) {
        bar->SetValue(look.progress);
    }
    if (!look.known) return;
    if (SWindow* text = Find(rowPanel, names.statusText); text != nullptr) {
        text->SetWindowText(look.statusText.c_str());
        SetIfChanged(text, L"class", look.textClass);
        SetIfChanged(text, L"extend_left", look.textLeft);
    }
    if (SWindow* icon = Find(rowPanel, names.icon); icon != nullptr) {
        // A hidden icon keeps its old skin, as the look then carries an empty one that must not be
        // written.
        if (look.showIcon) SetIfChanged(icon, L"skin", look.iconSkin);
        icon->SetVisible(look.showIcon, FALSE);
    }
    if (SWindow* status = Find(rowPanel, names.status); status != nullptr) {
        // Written even when empty, so that a row run again after a failure loses the old error
        // text.
        status->SetToolTipText(look.statusTip.c_str());
        SetIfChanged(status, L"cursor", look.statusCursor);
    }
    if (SWindow* state = Find(rowPanel, names.state); state != nullptr) {
        SetIfChanged(state, L"extend_top", look.stateTop);
    }
    if (SWindow* progress = Find(rowPanel, names.progressBox); progress != nullptr) {
        SetIfChanged(progress, L"extend_top", look.progressTop);
        progress->SetVisible(look.showProgress, FALSE);
        // An idle look has no bar skin; the test keeps the empty value from being set.
        if (look.showProgress) {
            if (SWindow* bar = Find(rowPanel, names.bar); bar != nullptr) {
                SetIfChanged(bar, L"posSkin", look.barSkin);
            }
        }
    }
    if (SWindow* open = Find(rowPanel, names.open); open != nullptr) open->EnableWindow(look.openEnabled, TRUE);
    if (SWindow* remove = Find(rowPanel, names.remove); remove != nullptr) {
        remove->EnableWindow(look.removeEnabled, TRUE);
    }
}
