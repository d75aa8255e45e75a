/*
 * Works out how a list row looks from its item, and the total progress of a run from all rows. The
 * result picks the text, colours and icon, while the run state alone picks the start button's
 * skin. Both functions read the live progress cell, so two calls on the same item may differ while
 * its task runs.
 */
#include "ImgRowLook.h"

#include "IFoundationUi.h"
#include "WideFormat.h"

namespace {

ItemStage StageOf(int result) {
    switch (result) {
    case CiImageItem::kPending:
        return StageWorking;
    case CiImageItem::kSucceeded:
        return StageDone;
    case CiImageItem::kFailed:
        return StageFailed;
    // kNoOutcome, and any value not named above, counts as a row that has not been run.
    default:
        return StageIdle;
    }
}

}  // namespace

ConvertRowLook ImgRowLookFor(const CiImageItem& item) {
    ConvertRowLook look;
    look.known = true;
    look.progress = item.progress ? item.progress->load() : 0;
    // The task stores 100 as it stops, before its result arrives: 100 % is for finished rows.
    if (item.result == CiImageItem::kPending && look.progress > 99) look.progress = 99;
    look.startSkin = item.runState == CiImageItem::kFinished ? L"list_btn_rerun"
                     : item.runState == CiImageItem::kQueued ? L"list_btn_cancel"
                                                             : L"list_btn_start";
    look.statusCursor = L"arrow";
    look.barSkin = L"list_progress_bar_pos1";
    look.stateTop = L"10";
    look.progressTop = L"4";
    look.textLeft = L"4";
    look.showProgress = true;
    // Formatted after the cap, so a pending row reads "99 %" at most.
    const std::wstring percent = win32::FormatW(L"%d %%", look.progress);
    switch (item.result) {
    case CiImageItem::kPending:
        look.statusText = percent;
        look.textClass = L"ft-wryh-13--ct-333333";
        look.textLeft = L"0";
        // A pending row cannot be removed from the list while its task may still be using it.
        look.removeEnabled = false;
        break;
    case CiImageItem::kSucceeded:
        // An output still above its target size is no plain success.
        look.statusText = item.aboveTarget ? TrText(L"超出目标大小") : percent;
        look.textClass = item.aboveTarget ? L"ft-wryh-13--ct-F73838" : L"ft-wryh-13--ct-08AF62";
        look.showIcon = true;
        look.iconSkin = L"list_icon_success";
        look.openEnabled = true;
        break;
    case CiImageItem::kFailed:
        look.statusText = TrText(L"失败");
        look.textClass = L"ft-wryh-13--ct-F73838";
        look.showIcon = true;
        look.iconSkin = L"list_icon_fail";
        // A translation of this text must keep %d before %s, the order in which the code and the
        // message are passed.
        look.statusTip = win32::FormatW(TrText(L"错误代码：%d\r\n错误信息：%s"), item.errorCode, item.errorText);
        look.statusCursor = L"hand";
        look.barSkin = L"list_progress_bar_pos2";
        break;
    default:
        look.statusText = TrText(L"待处理");
        look.textClass = L"ft-wryh-13--ct-1779E2";
        // With no bar to show, the state text moves down from 10 to 14.
        look.showProgress = false;
        look.stateTop = L"14";
        look.progressTop = L"0";
        look.textLeft = L"0";
        break;
    }
    return look;
}

BatchProgress ImgBatchProgress(const std::vector<CiImageItem>& items) {
    std::vector<RowProgress> rows;
    rows.reserve(items.size());
    for (const CiImageItem& item : items) {
        // A stopping task says 100; its row stays in the run's count, not done, until the run ends.
        if (item.stopping) {
            // Counted as working at 0, so a cancelled row neither leaves the total nor adds to it.
            rows.push_back({StageWorking, 0.0});
            continue;
        }
        // The cell is taken as it is, without the 99 cap of the row's own look; a missing cell
        // counts as 0.
        rows.push_back({StageOf(item.result), item.progress ? static_cast<double>(item.progress->load()) : 0.0});
    }
    return ComputeBatchProgress(rows);
}
