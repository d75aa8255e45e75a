#pragma once
// The PDF compression page (module 4): the file list with its add buttons and drop area, the
// quick level or custom ratio, the output folder, and the batch run with its total progress
// and report (ConvertListPage). It holds the controller (settings and mission manager) and the
// list adapter.
// Made once by the module registry for the part window "part_pdf"; UI thread, except LoadFiles.

#include <string>
#include <vector>

#include "CPDFAdapter.h"
#include "CPDFCompressController.h"
#include "ConvertListPage.h"

class CPDFCompressPart : public ConvertListPage<CPDFCompressController, CPDFAdapter> {
public:
    static constexpr int kModuleId = 4;

    CPDFCompressPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 4 from now on.
    static void RegisterWithShell();

    void OnInit() override;

protected:
    std::wstring AcceptFile(const std::wstring& path) override;
    const std::vector<COMDLG_FILTERSPEC>& FileFilters() const override;

private:
    void FillParameterCombos();

    bool OnModelChanged(SOUI::EventArgs* pEvt);
    bool OnLevelChanged(SOUI::EventArgs* pEvt);
    bool OnRatioChanged(SOUI::EventArgs* pEvt);
};
