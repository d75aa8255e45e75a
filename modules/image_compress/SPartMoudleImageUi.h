#pragma once
// The image compression page as widgets: the toolbar, the file list (its adapter reads the back
// end's image list) or the drop zone, the total progress and the parameter panel, and the
// drawing operations the back end and the page controller call. It keeps no business state:
// items, settings and results are the back end's. The controller derives from it.
// Made once with the main window; UI thread.

#include <map>

#include "CPageOutputFolder.h"
#include "CiAdapterList.h"
#include "IImgCompressPage.h"
#include "IImgListItemClickListener.h"
#include "IModulePart.h"

struct CiImgSettings;

namespace SOUI {
class SCtrlHeaderCtrl;
class STooltip;
}  // namespace SOUI

class SPartMoudleImageUi : public IModulePart, public IImgCompressPage, public IImgListItemClickListener {
public:
    SPartMoudleImageUi(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    ~SPartMoudleImageUi() override;

    // Looks the widgets up, disables the panel, sets the header and fills the two fixed combos.
    void InitControls();
    // 1 shows the list, the tutorial link and the clear button and enables the panel; any other
    // value shows the drop zone instead.
    void SetListVisible(int hasItems) override;
    void SetStartButtonText(const SStringW& text);
    // The adapter's data changed, then `row` is selected without selection events (-1: none).
    void RefreshAndSelectRow(int row) override;
    // "   文件名称（n）", or "   文件名称" for an empty list.
    void UpdateHeaderText();
    static SStringW HeaderText(int count);

    // --- the parameter panel's view ---
    // Draws `settings` into the panel (mode and its sub-panel, format, level, numbers, size).
    void ApplySettingsToControls(const CiImgSettings& settings);
    // Item 0 of cbx_outdir shows the working output folder; the open button, the combo's tip
    // and the working output type follow the selection.
    void RefreshOutputDir();
    // Selects `index` of cbx_outdir, remembers it and refreshes.
    void SelectOutputChoice(int index);

    // --- IImgCompressPage ---
    void RefreshList() override;
    void SetStartCaption(const SStringW& caption) override { SetStartButtonText(caption); }
    void LockSettings(bool locked) override;
    HWND GetMainHwnd() const override { return m_hwndMain; }
    void ApproveClose() override { exitApproved = true; }

    CiAdapterList* GetAdapter() const { return m_adapter; }

protected:
    // Makes the adapter over the back end's list with this page as its listener and the row
    // tooltip window; attaches it to lv_image.
    void AttachAdapter();

    CiAdapterList* m_adapter = nullptr;  // our reference; the list view holds another
    SOUI::SMCListViewEx* lv_image = nullptr;
    SOUI::SCtrlHeaderCtrl* lv_header = nullptr;
    SOUI::SWindow* win_image_dropall = nullptr;
    SOUI::SComboBoxEx* cbx_outdir = nullptr;
    SOUI::SWindow* btnDropfile = nullptr;
    SOUI::SWindow* btnEmpty = nullptr;
    SOUI::SWindow* divLinkHelper = nullptr;
    SOUI::SWindow* btn_img_convert = nullptr;
    SOUI::SComboBoxEx* cbx_cmpsValFast = nullptr;
    SOUI::SCtrlEditEx* edit_cmpsValRatio = nullptr;
    SOUI::SCtrlEditEx* edit_cmpsSizeRatio = nullptr;
    SOUI::SWindow* btn_SizeRatio_up = nullptr;
    SOUI::SWindow* btn_SizeRatio_down = nullptr;
    SOUI::SWindow* btn_ValRatio_up = nullptr;
    SOUI::SWindow* btn_ValRatio_down = nullptr;
    SOUI::SWindow* winImageRight = nullptr;
    SOUI::SWindow* divFileList = nullptr;
    SOUI::SCtrlEditEx* edit_cmpsPixelWidth = nullptr;
    SOUI::SWindow* btn_PixelWidth_up = nullptr;
    SOUI::SWindow* btn_PixelWidth_down = nullptr;
    SOUI::SCtrlEditEx* edit_cmpsPixelHeight = nullptr;
    SOUI::SWindow* btn_PixelHeight_up = nullptr;
    SOUI::SWindow* btn_PixelHeight_down = nullptr;
    SOUI::SCtrlEditEx* edit_cmpsSize = nullptr;
    SOUI::SComboBoxEx* cbbx_size_unit = nullptr;
    SOUI::SProgress* proTotalProgress = nullptr;
    SOUI::SWindow* txtTotalStatus = nullptr;

    int m_lastOutputChoice = CPageOutputFolder::kItemNextToSource;
    // The output combo's shared handling; its folder and choice mirror the working settings.
    CPageOutputFolder m_output{m_lastOutputChoice};
    HWND m_hwndMain = nullptr;
    std::map<int, SStringW> m_levelTitles;
    // Set on the loading thread's view of it too.
    std::atomic<bool> m_initialised{false};
    // While the settings are drawn, the controls' change events store nothing: a drawn value
    // must not come back re-rounded (a unit selection would turn 1048575 bytes into 1024 KB).
    bool m_applyingSettings = false;
    SOUI::STooltip* m_helpTooltip = nullptr;  // owned by its window once made
    SOUI::STooltip* m_rowTooltip = nullptr;   // the same
};
