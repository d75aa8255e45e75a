#pragma once
// The PDF compression page (module 4): the file list with its add buttons and drop area, the
// quick level or custom ratio, the output folder, and the batch run with its total progress
// and report. It holds the controller (settings and mission manager), the list adapter and the
// run state, and loads its files on the loading dialog's thread (all shared, CConvertListPage).
// Made once by the module registry for the part window "part_pdf"; UI thread, except LoadFiles.

#include <string>

#include "CConvertListPage.h"
#include "CPDFAdapter.h"
#include "CPDFCompressController.h"

class CPDFCompressPart : public CConvertListPage<CPDFCompressController, CPDFAdapter> {
public:
    static constexpr int kModuleId = 4;
    // The widgets, captions and usage names of this page.
    static ConvertPageNames Names();

    CPDFCompressPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 4 from now on.
    static void RegisterWithShell();

protected:
    void InitParameters() override;
    std::wstring AcceptPath(const std::wstring& path) override { return m_adapter->AddPath(path); }

private:
    bool OnModelChanged(SOUI::EventArgs* pEvt);
    bool OnLevelChanged(SOUI::EventArgs* pEvt);
    bool OnRatioChanged(SOUI::EventArgs* pEvt);
};
