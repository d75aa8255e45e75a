#pragma once
// The PDF-to-image page (module 9): the PDF compression page's list, loading, output folder and
// batch run (CConvertListPage) with this feature's names, and its own parameters: the picture
// format, the resolution and one long picture per PDF.
// Made once by the module registry for the part window "part_pdf2image"; UI thread, except
// LoadFiles.

#include <string>

#include "CConvertListPage.h"
#include "CPDF2ImageAdapter.h"
#include "CPDF2ImageController.h"

class CPDF2ImagePart : public CConvertListPage<CPDF2ImageController, CPDF2ImageAdapter> {
public:
    static constexpr int kModuleId = 9;
    // The widgets, captions and usage names of this page.
    static ConvertPageNames Names();
    // The resolution combo's items: text and dots per inch.
    struct DpiChoice {
        const wchar_t* text;
        int dpi;
    };
    static const DpiChoice kDpiChoices[5];

    CPDF2ImagePart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 9 from now on.
    static void RegisterWithShell();

protected:
    void InitParameters() override;
    // "不支持该文件格式" for anything but a PDF, else what the list's AddItem says.
    std::wstring AcceptPath(const std::wstring& path) override;

private:
    bool OnPicFormatChanged(SOUI::EventArgs* pEvt);
    bool OnDpiChanged(SOUI::EventArgs* pEvt);
    bool OnLongPictureChecked(SOUI::EventArgs* pEvt);
};
