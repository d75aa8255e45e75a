#pragma once
// The file list of the video compression page: owns its rows (one CPInfoItem per added video,
// shared with the missions), draws each row from its media facts and its state, and answers the
// row buttons: settings here, start or stop, open the output and remove through the shared list
// adapter.
// Made with new by the page, held by the list view's reference. UI thread, except AddPath, which
// the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <functional>
#include <string>

#include "CConvertListAdapter.h"
#include "CPInfoItem.h"
#include "CVVideoCompressController.h"
#include "VideoRowLook.h"

namespace SOUI {
class SCtrlHeaderCtrl;
}

template <>
struct RowSourcePath<CPInfoItem> {
    static const std::wstring& Of(const CPInfoItem& item) { return item.path; }
};

template <>
struct ConvertRowTraits<CPInfoItem> {
    static std::mutex& Mutex(const CPInfoItem& item) { return item.mutex; }
    // 0 idle and 2 finished start the row, 1 (queued or running) stops it.
    static int StartState(const CPInfoItem& item) { return item.state.load(); }
    static bool IsWorking(const CPInfoItem& item) { return item.state.load() == VideoRowWorking; }
    static RowProgress Progress(const CPInfoItem& item) {
        return VideoRowProgress(item.result.load(), item.state.load(), item.progress.load());
    }
    // The usage event names the output's and the source's extensions.
    static void Finished(CPageBatchRun& batch, const CPInfoItem& item);
};

class CPCompressAdapter : public CConvertListAdapter<CPInfoItem, CVVideoCompressController> {
public:
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    // `header`: lv_video_header, whose first title counts the rows; may be null.
    CPCompressAdapter(const PanelWidgets& panel, SOUI::SCtrlHeaderCtrl* header, CVVideoCompressController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    void UpdateHeaderText() override;
    // The translated "   文件名称（%d）", or "   文件名称" for an empty list.
    static std::wstring HeaderText(int count);

    // Loader: a new row for `path` whose media facts are read, then handed to `prepare`; the
    // reason when it is refused: "不支持该文件格式" for a name that is not a video input or a
    // file whose facts cannot be read (a playlist or list of other files among them),
    // "文件路径过长或无法读取" for a FIFO, device or socket, "文件资源耗尽" (or "系统文件资源耗尽")
    // when no descriptor was free to read it, "已存在重复文件" for a path already listed.
    std::wstring AddPath(const std::wstring& path, const std::function<void(CPInfoItem&)>& prepare);

private:
    // The per-file settings dialog with the suggested bit rate; the row is redrawn whatever it
    // answers.
    bool RowSettingsClicked(SOUI::EventArgs* pEvt);

    SOUI::SCtrlHeaderCtrl* m_header;
};
