#pragma once
// The images-to-PDF page (module 10): the shared list page (CConvertListPage) with this
// feature's names and image types, and its own options: re-encode the images smaller, give
// every page one width, and make one PDF of the whole list.
// Made once by the module registry for the part window "part_image2pdf"; UI thread, except
// LoadFiles.

#include <string>
#include <vector>

#include "CConvertListPage.h"
#include "CImage2PDFAdapter.h"
#include "CImage2PDFController.h"

class CImage2PDFPart : public CConvertListPage<CImage2PDFController, CImage2PDFAdapter> {
public:
    static constexpr int kModuleId = 10;
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";
    // The widgets, captions and usage names of this page.
    static ConvertPageNames Names();

    CImage2PDFPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 10 from now on.
    static void RegisterWithShell();

    // Whether the extension of the path's last component is one of jpg, jpeg, png, bmp, tif,
    // tiff and gif, in any case.
    static bool IsAcceptedImage(const std::wstring& path);

protected:
    void InitParameters() override;
    // "不支持该文件格式" for anything but the seven image types, else what the list's AddItem says.
    std::wstring AcceptPath(const std::wstring& path) override;
    std::vector<COMDLG_FILTERSPEC> FileFilters() const override;

private:
    // A check box was clicked: the three options follow the boxes at once.
    bool OnOptionClicked(SOUI::EventArgs* pEvt);
};
