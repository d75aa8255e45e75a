/*
 * Finds the image page's controls by their layout names and shows the back end's state on them:
 * the settings, the header count, and either the list or the drop area. The constructor loads the
 * layout, AttachAdapter ties the list view to the back end's items, and InitControls fills the
 * combos; the derived controller decides when each runs. Item changes reach the screen through
 * RefreshList, which notifies the adapter. Controls that are not found are skipped. While
 * ApplySettingsToControls writes, m_applyingSettings keeps the change handlers from storing the
 * values again.
 */
#include "SPartMoudleImageUi.h"

#include "CImgPresets.h"
#include "CiBllMain.h"
#include "ImgParamFields.h"
#include "PageHelpers.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SMCListViewEx.h"
#include "SMgrTooltip.h"
#include "SProgress.h"
#include "SRadioBox.h"
#include "STooltip.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

// The data travels with the entry, so a handler can read a choice back without depending on its
// position or its translated text.
void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

void SetEditText(SCtrlEditEx* edit, const std::wstring& text) {
    // The program's own text raises no change notification, so no handler re-stores it.
    if (edit != nullptr) edit->SetWindowText(SStringW(text));
}

// This table and the next are both indexed by settings.mode, so their orders must agree: mode 2
// checks radio_cmpsPixel and shows wnd_cmpsPixel.
constexpr const wchar_t* kModeRadios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel",
                                          L"radio_cmpsSize"};
constexpr const wchar_t* kModePanels[] = {L"wnd_cmpsFast", L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"};

}  // namespace

SPartMoudleImageUi::SPartMoudleImageUi(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : IModulePart(mainWindow, partWindow) {
    // Loading the layout here lets the constructor of the derived class, which runs next, already
    // find its controls by name.
    if (partWindow != nullptr) partWindow->SetAttribute(L"src", L"layout:part_image_compress");
    // A level without a title in the presets gets no entry, and InitControls then offers no choice
    // for it.
    for (int level = 0; level <= 2; ++level) {
        const auto& titles = CImgPresets::Instance().levelTitles;
        if (auto it = titles.find(level); it != titles.end()) m_levelTitles[level] = it->second;
    }
}

SPartMoudleImageUi::~SPartMoudleImageUi() {
    // The tooltip windows own their objects and delete them with the window.
    if (m_helpTooltip != nullptr && m_helpTooltip->IsWindow()) m_helpTooltip->DestroyWindow();
    if (m_rowTooltip != nullptr && m_rowTooltip->IsWindow()) m_rowTooltip->DestroyWindow();
    // Gives back only the reference the page has held since AttachAdapter created the object.
    if (m_adapter != nullptr) m_adapter->Release();
}

void SPartMoudleImageUi::AttachAdapter() {
    SMgrTooltip* manager = nullptr;
    if (mainWindow != nullptr) manager = dynamic_cast<SMgrTooltip*>(mainWindow->GetToolTip());
    auto* tooltip = new STooltip();
    if (tooltip->CreateTipWindow()) {
        m_rowTooltip = tooltip;
    } else {
        // No window came into being that would delete the object later, so it is deleted here and
        // the member is not set.
        delete tooltip;
    }
    // The adapter gets the address of the back end's own item list, so after a change it only
    // needs a notification and no new data.
    m_adapter = new CiAdapterList(&CiBllMain::Instance().taskMgr.items, this, m_rowTooltip, manager);
    if (SMCListViewEx* list = FindChildMCListViewEx(L"lv_image"); list != nullptr) list->SetAdapter(m_adapter);
}

// Stores the pointers for later use. Methods that may run earlier, such as SetListVisible, which
// OnInit calls first, look their controls up by name instead and do not depend on this step.
void SPartMoudleImageUi::InitControls() {
    lv_image = FindChildMCListViewEx(L"lv_image");
    lv_header = FindChildCtrlHeader(L"lv_header");
    win_image_dropall = FindChildByName(L"win_image_dropall");
    cbx_outdir = FindChildComboBoxEx(L"cbx_outdir");
    btnDropfile = FindChildByName(L"btnDropfile");
    btnEmpty = FindChildByName(L"btnEmpty");
    divLinkHelper = FindChildByName(L"divLinkHelper");
    btn_img_convert = FindChildByName(L"btn_img_convert");
    cbx_cmpsValFast = FindChildComboBoxEx(L"cbx_cmpsValFast");
    edit_cmpsValRatio = FindChildEditEx(L"edit_cmpsValRatio");
    edit_cmpsSizeRatio = FindChildEditEx(L"edit_cmpsSizeRatio");
    btn_SizeRatio_up = FindChildByName(L"btn_SizeRatio_up");
    btn_SizeRatio_down = FindChildByName(L"btn_SizeRatio_down");
    btn_ValRatio_up = FindChildByName(L"btn_ValRatio_up");
    btn_ValRatio_down = FindChildByName(L"btn_ValRatio_down");
    winImageRight = FindChildByName(L"winImageRight");
    divFileList = FindChildByName(L"divFileList");
    edit_cmpsPixelWidth = FindChildEditEx(L"edit_cmpsPixelWidth");
    btn_PixelWidth_up = FindChildByName(L"btn_PixelWidth_up");
    btn_PixelWidth_down = FindChildByName(L"btn_PixelWidth_down");
    edit_cmpsPixelHeight = FindChildEditEx(L"edit_cmpsPixelHeight");
    btn_PixelHeight_up = FindChildByName(L"btn_PixelHeight_up");
    btn_PixelHeight_down = FindChildByName(L"btn_PixelHeight_down");
    edit_cmpsSize = FindChildEditEx(L"edit_cmpsSize");
    cbbx_size_unit = FindChildComboBoxEx(L"cbbx_size_unit");
    proTotalProgress = FindChildProgress(L"proTotalProgress");
    txtTotalStatus = FindChildByName(L"txtTotalStatus");

    // The settings start disabled, and SetListVisible enables them once there are items; it
    // therefore has to be called again after this method.
    if (winImageRight != nullptr) winImageRight->EnableWindow(FALSE, TRUE);
    if (lv_header != nullptr) lv_header->SetFirstItemText(Tr(L"   文件名称"));
    // The entries are added only to an empty combo, so a second call would not double them. The
    // first entry is a default until ApplySettingsToControls selects the stored level.
    if (cbx_cmpsValFast != nullptr && cbx_cmpsValFast->GetCount() == 0) {
        for (const auto& [level, title] : m_levelTitles) AddComboItem(cbx_cmpsValFast, Tr(title.c_str()), level);
        cbx_cmpsValFast->SetCurSel(0);
    }
    if (cbbx_size_unit != nullptr && cbbx_size_unit->GetCount() == 0) {
        // Here the position must equal the unit number, because the target size handlers and
        // ApplySettingsToControls use the selected index directly as the unit.
        AddComboItem(cbbx_size_unit, L"KB", 0);
        AddComboItem(cbbx_size_unit, L"MB", 1);
        cbbx_size_unit->SetCurSel(0);
    }
}

// Only the value 1 counts as having items. The list with its helpers and the drop area are shown
// in turn, never together, while the right-hand panel stays in view and is just disabled.
void SPartMoudleImageUi::SetListVisible(int hasItems) {
    const BOOL shown = hasItems == 1 ? TRUE : FALSE;
    if (SWindow* w = FindChildByName(L"divLinkHelper"); w != nullptr) w->SetVisible(shown, TRUE);
    if (SWindow* w = FindChildByName(L"btnEmpty"); w != nullptr) w->SetVisible(shown, TRUE);
    if (SWindow* w = FindChildByName(L"divFileList"); w != nullptr) w->SetVisible(shown, TRUE);
    if (SWindow* w = FindChildByName(L"btnDropfile"); w != nullptr) w->SetVisible(!shown, TRUE);
    if (SWindow* w = FindChildByName(L"winImageRight"); w != nullptr) w->EnableWindow(shown, TRUE);
}

void SPartMoudleImageUi::SetStartButtonText(const SStringW& text) {
    if (SWindow* button = FindChildByName(L"btn_img_convert"); button != nullptr) button->SetWindowText(text);
}

void SPartMoudleImageUi::LockSettings(bool locked) {
    // The start button sits among the settings but is passed as the exception, so locking the
    // panel does not take it away during a run.
    EnableAllBut(FindChildByName(L"winImageRight"), FindChildByName(L"btn_img_convert"), !locked);
}

void SPartMoudleImageUi::RefreshList() {
    if (m_adapter != nullptr) m_adapter->notifyDataSetChanged();
}

void SPartMoudleImageUi::RefreshAndSelectRow(int row) {
    // The redraw comes first, so that a row just added is known to the list view before it is
    // selected.
    RefreshList();
    if (SMCListViewEx* list = FindChildMCListViewEx(L"lv_image"); list != nullptr) list->SetSel(row, FALSE);
}

SStringW SPartMoudleImageUi::HeaderText(int count) {
    if (count <= 0) return Tr(L"   文件名称");
    // The translated text serves as the format string, so each translation has to keep exactly one
    // %d. A count of 3 gives the title followed by （3）.
    return SStringW(win32::FormatW(Tr(L"   文件名称（%d）"), count));
}

void SPartMoudleImageUi::UpdateHeaderText() {
    if (SCtrlHeaderCtrl* header = FindChildCtrlHeader(L"lv_header"); header != nullptr) {
        header->SetFirstItemText(HeaderText(CiBllMain::Instance().taskMgr.items.Count()));
    }
}

void SPartMoudleImageUi::ApplySettingsToControls(const CiImgSettings& settings) {
    // There must be no early return between this line and the reset at the end: with the flag left
    // on, the handlers would ignore the user's input from then on.
    m_applyingSettings = true;
    // A mode outside the tables leaves the radios and panels as they are, and keeps the index
    // within bounds.
    if (settings.mode >= 0 && settings.mode <= 3) {
        for (int mode = 0; mode <= 3; ++mode) {
            if (mode == settings.mode) {
                if (SRadioBox* radio = FindChildRadio(kModeRadios[mode]); radio != nullptr) radio->SetCheck(TRUE);
            }
            if (SWindow* panel = FindChildByName(kModePanels[mode]); panel != nullptr) {
                panel->SetVisible(mode == settings.mode ? TRUE : FALSE, TRUE);
            }
        }
    }
    // Keeping the format is the fallback for each extension not named below; jpg and jpeg share
    // one radio.
    const wchar_t* format = L"radio_cmpsKeepFmt";
    if (settings.formatExt == L"bmp") format = L"radio_cmpsBMP";
    else if (settings.formatExt == L"png") format = L"radio_cmpsPNG";
    else if (settings.formatExt == L"jpg" || settings.formatExt == L"jpeg") format = L"radio_cmpsJPG";
    if (SRadioBox* radio = FindChildRadio(format); radio != nullptr) radio->SetCheck(TRUE);

    if (SComboBoxEx* level = FindChildComboBoxEx(L"cbx_cmpsValFast"); level != nullptr && level->GetListBox() != nullptr) {
        for (int i = 0; i < level->GetCount(); ++i) {
            // Compared by item data, as the position may differ from the level. If no entry
            // matches, the selection stays as it was.
            if (level->GetListBox()->GetItemData(i) == settings.fastQuality) {
                level->SetCurSel(i);
                break;
            }
        }
    }
    SetEditText(FindChildEditEx(L"edit_cmpsValRatio"), std::to_wstring(settings.ratioQuality));
    // The setting is a fraction while the edit shows a percentage, so it is converted back here.
    SetEditText(FindChildEditEx(L"edit_cmpsSizeRatio"), std::to_wstring(RatioPercent(settings.ratioSize)));
    SetEditText(FindChildEditEx(L"edit_cmpsPixelWidth"), std::to_wstring(settings.pixelWidth));
    SetEditText(FindChildEditEx(L"edit_cmpsPixelHeight"), std::to_wstring(settings.pixelHeight));
    // Number and unit are derived together from the byte size, so both have to be shown; one
    // without the other would state a wrong size.
    const TargetSizeDisplay size = ShowTargetSize(settings.fileSize);
    SetEditText(FindChildEditEx(L"edit_cmpsSize"), size.text);
    if (SComboBoxEx* unit = FindChildComboBoxEx(L"cbbx_size_unit"); unit != nullptr) unit->SetCurSel(size.unit);
    m_applyingSettings = false;
}

void SPartMoudleImageUi::RefreshOutputDir() {
    CiImgSettings& working = CiBllMain::Instance().fileArgs.working;
    std::wstring folder = working.dir.str();
    // A separator is added only when neither kind ends the path, so a folder chosen with a
    // trailing backslash does not get a second one.
    if (folder.empty() || (folder.back() != kPathSep && folder.back() != L'\\')) folder += kPathSep;
    m_output.outputFolder = folder;
    m_output.RefreshOutputDirCombo();
    // Refreshing the combo may settle on another choice, so the result is written back to keep the
    // settings in step with what is shown.
    working.outputType = m_output.useCustomFolder;
}

void SPartMoudleImageUi::SelectOutputChoice(int index) {
    if (SComboBoxEx* combo = FindChildComboBoxEx(L"cbx_outdir"); combo != nullptr) combo->SetCurSel(index);
    // Kept in step with the combo, as OnInit does after its own selection.
    m_lastOutputChoice = index;
    RefreshOutputDir();
}
