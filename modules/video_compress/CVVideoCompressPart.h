#pragma once
// The video compression page (module 2): the shared list page (loading, output folder, batch
// run, report, leaving and closing) with this feature's names, and its own settings for the
// rows: the output format, the speed and quality mode and the compression percentage slider.
// Rows read each file's media facts on the loading dialog's thread.
// Made once by the module registry for the part window "part_video"; UI thread, except
// LoadFiles.

#include <string>

#include "CConvertListPage.h"
#include "CPCompressAdapter.h"
#include "CVVideoCompressController.h"

namespace SOUI {
class SSliderBar;
}

template <>
struct ConvertOutputSettings<CVVideoOutParam> {
    static std::wstring& Folder(CVVideoOutParam& settings) { return settings.outdir; }
};

class CVVideoCompressPart : public CConvertListPage<CVVideoCompressController, CPCompressAdapter> {
public:
    static constexpr int kModuleId = 2;
    // The slider runs 0..90 for 10 % to 100 %; its label moves over 226 pixels.
    static constexpr int kSliderMax = 90;
    static constexpr int kSliderLabelTravel = 226;
    // Ids of the radios in the program's name/id table.
    static constexpr int kIdSourceFormat = 65619;
    static constexpr int kIdQuick = 65621;
    static constexpr int kIdQuality = 65623;

    // The widgets, captions and usage names of this page.
    static ConvertPageNames Names();

    CVVideoCompressPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 2 from now on.
    static void RegisterWithShell();

    void OnInit() override;
    void UpdateListUi() override;

    // A new row's own settings from the page's: the mode, the percentage, the target video rate
    // (that share of the source's, whole kbit/s) and the audio rate (at most 128 kbit/s).
    static void InitNewRow(CPInfoItem& item, int compressLevel, int compressPercent);
    // x of the percentage label for a slider value.
    static int SliderLabelX(int sliderValue);

protected:
    void InitParameters() override;
    // Reads the file's media facts; the row takes the page's mode and percentage of the moment.
    std::wstring AcceptPath(const std::wstring& path) override;
    // The 23 video formats of the add button's type list.
    std::vector<COMDLG_FILTERSPEC> FileFilters() const override;

private:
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

    SOUI::SSliderBar* m_pSlider = nullptr;
};
