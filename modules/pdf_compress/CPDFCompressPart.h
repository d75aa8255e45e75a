#pragma once
// The PDF compression page (module 4): the file list with its add buttons and drop area, the
// quick level or custom ratio, the output folder, and the batch run with its total progress
// and report. It holds the controller (settings and mission manager), the list adapter and the
// run state, and loads its files on the loading dialog's thread.
// Made once by the module registry for the part window "part_pdf"; UI thread, except LoadFiles.

#include <memory>
#include <string>
#include <vector>

#include "CBatchPagePart.h"
#include "CPDFAdapter.h"
#include "CPDFCompressController.h"

class CPDFCompressPart : public CBatchPageWith<CPDFCompressController, CPDFAdapter> {
public:
    static constexpr int kModuleId = 4;

    CPDFCompressPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 4 from now on.
    static void RegisterWithShell();

    void OnInit() override;
    void UpdateListUi() override;
    void LoadFiles(std::vector<std::wstring> paths) override;

protected:
    BatchProgress TotalProgress() override;
    void OnRowFinished(WPARAM row) override;
    std::wstring FirstExistingOutput() override;
    std::wstring& OutputFolderSetting() override { return m_controller.settings.outputdir; }
    int& OutputTypeSetting() override { return m_controller.settings.outputType; }
    const COMDLG_FILTERSPEC* FileTypes(UINT& count) const override;

private:
    void BindHandlers();
    void FillParameterCombos();

    bool OnModelChanged(SOUI::EventArgs* pEvt);
    bool OnLevelChanged(SOUI::EventArgs* pEvt);
    bool OnRatioChanged(SOUI::EventArgs* pEvt);

    bool m_bInitialised = false;
};
