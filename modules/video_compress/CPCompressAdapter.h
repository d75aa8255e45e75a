#pragma once
// The file list of the video compression page: owns its rows (one CPInfoItem per added video,
// shared with the missions), draws each row from its media facts and its state, and answers the
// row buttons: settings here, start or stop, open the output and remove through the shared list
// adapter.
// Made with new by the page, held by the list view's reference. UI thread, except AddPath, which
// the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <cstdint>
#include <functional>
#include <string>

#include "CPInfoItem.h"
#include "CRowListAdapter.h"

template <>
struct RowSourcePath<CPInfoItem> {
    static const std::wstring& Of(const CPInfoItem& item) { return item.path; }
};

class CPCompressAdapter : public CRowListAdapter<CPInfoItem> {
public:
    // The per-file settings dialog for a row with its suggested bit rate (bit/s).
    using SettingsOpener = std::function<void(const ItemPtr& item, int64_t suggestedBitRate)>;

    // `widgets`: btnDropfile, btnEmpty, divFileList, winVideoRight and lv_video_header.
    CPCompressAdapter(const Widgets& widgets, CPIControler<CPInfoItem>* controller,
                      const std::atomic<int>* runningWorkers);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

    // Loader: a new row for `path` whose media facts are read, then handed to `prepare`; the
    // reason when it is refused: "不支持该文件格式" for a name that is not a video input or a
    // file whose facts cannot be read, "已存在重复文件" for a path already listed.
    std::wstring AddPath(const std::wstring& path, const std::function<void(CPInfoItem&)>& prepare);

    void SetSettingsOpener(SettingsOpener opener) { m_openSettings = std::move(opener); }

protected:
    int StartState(const CPInfoItem& item) const override { return item.state.load(); }
    std::wstring OutputOf(const CPInfoItem& item) const override;

private:
    bool RowSettingsClicked(SOUI::EventArgs* pEvt);

    SettingsOpener m_openSettings;
};
