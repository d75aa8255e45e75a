#pragma once
// The file list of the PDF compression page: owns its rows (one CPDFCompressItem per added PDF,
// shared with the missions), draws each row from its item and answers the row buttons (start or
// cancel, open the output, remove) through the shared list adapter.
// Made with new by the page, held by the list view's reference. UI thread, except AddPath,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <string>

#include "CPDFCompressItem.h"
#include "CRowListAdapter.h"

class CPDFCompressController;

class CPDFAdapter : public CRowListAdapter<CPDFCompressItem> {
public:
    // `widgets`: btnDropfile, btnEmpty, divFileList, winPDFRight and lvPDFHeader; any may be null.
    CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller);

    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

    // Loader: a new row for a PDF `path`; the reason when it is refused: "不支持该文件格式"
    // for anything but the extension pdf in any case, "已存在重复文件" for a path already listed.
    std::wstring AddPath(const std::wstring& path);

protected:
    int StartState(const CPDFCompressItem& item) const override { return item.missionState.load(); }
    std::wstring OutputOf(const CPDFCompressItem& item) const override;
};
