#pragma once
// The video compression page (module 2): the file list with its add buttons and drop area, the
// output format, the compression mode and percentage for the rows, the output folder, and the
// batch run with its total progress and report. It holds the controller (settings and mission
// manager), the list adapter and the run state, and loads its files on the loading dialog's
// thread, reading each file's media facts there.
// Made once by the module registry for the part window "part_video"; UI thread, except LoadFiles.

#include <memory>
#include <string>
#include <vector>

#include "CBatchPagePart.h"
#include "CPCompressAdapter.h"
#include "CVVideoCompressController.h"

namespace SOUI {
class SSliderBar;
}

class CVVideoCompressPart : public CBatchPageWith<CVVideoCompressController, CPCompressAdapter> {
public:
    static constexpr int kModuleId = 2;
    // The slider runs 0..90 for 10 % to 100 %; its label moves over 226 pixels.
    static constexpr int kSliderMax = 90;
    static constexpr int kSliderLabelTravel = 226;
    // Ids of the radios in the program's name/id table.
    static constexpr int kIdSourceFormat = 65619;
    static constexpr int kIdQuick = 65621;
    static constexpr int kIdQuality = 65623;

    CVVideoCompressPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 2 from now on.
    static void RegisterWithShell();

    void OnInit() override;
    void UpdateListUi() override;
    void LoadFiles(std::vector<std::wstring> paths) override;

    // A new row's own settings from the page's: the mode, the percentage, the target video rate
    // (that share of the source's, whole kbit/s) and the audio rate (at most 128 kbit/s).
    static void InitNewRow(CPInfoItem& item, int compressLevel, int compressPercent);
    // x of the percentage label for a slider value.
    static int SliderLabelX(int sliderValue);

protected:
    BatchProgress TotalProgress() override;
    void OnRowFinished(WPARAM row) override;
    std::wstring FirstExistingOutput() override;
    std::wstring& OutputFolderSetting() override { return m_controller.settings.outdir; }
    int& OutputTypeSetting() override { return m_controller.settings.outputType; }
    const COMDLG_FILTERSPEC* FileTypes(UINT& count) const override;

private:
    void BindHandlers();
    void CheckSettingRadios();
    void UpdateSliderTip();
    // Calls `change` on every row that is idle or finished (a queued or running row keeps what
    // its mission was made with), under the row's lock.
    template <class Change>
    void ChangeRowsNotRunning(Change&& change);

    bool OnSliderPos(SOUI::EventArgs* pEvt);
    bool OnSliderReleased(SOUI::EventArgs* pEvt);
    bool OnModeChanged(SOUI::EventArgs* pEvt);
    bool OnFormatChanged(SOUI::EventArgs* pEvt);

    bool m_bInitialised = false;
    SOUI::SSliderBar* m_pSlider = nullptr;
};
