#pragma once
// The images-to-PDF page (module 10): the image list in page order with its add buttons and
// drop area, the three options (re-encode smaller, one page width, one PDF for the list), the
// output folder, and the batch run with its total progress and report (ConvertListPage). It
// holds the controller (settings and mission manager) and the list adapter.
// Made once by the module registry for the part window "part_image2pdf"; UI thread, except
// LoadFiles.

#include <string>
#include <vector>

#include "CImage2PDFAdapter.h"
#include "CImage2PDFController.h"
#include "ConvertListPage.h"

class CImage2PDFPart : public ConvertListPage<CImage2PDFController, CImage2PDFAdapter> {
public:
    static constexpr int kModuleId = 10;
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    CImage2PDFPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 10 from now on.
    static void RegisterWithShell();

    void OnInit() override;

    // Whether the extension of the path's last component is one of jpg, jpeg, png, bmp, tif,
    // tiff and gif, in any case.
    static bool IsAcceptedImage(const std::wstring& path);

protected:
    std::wstring AcceptFile(const std::wstring& path) override;
    const std::vector<COMDLG_FILTERSPEC>& FileFilters() const override;

private:
    // A check box was clicked: the three options follow the boxes at once.
    bool OnOptionClicked(SOUI::EventArgs* pEvt);
};
