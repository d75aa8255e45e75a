#pragma once
// The output-folder choice the feature pages share: the combo box cbx_outdir with its three
// items (0 the custom folder, 1 "与源文件目录相同", 2 "自定义目录", which opens the folder
// picker) and the button btn_opendir beside it. The page owns one, keeps its own outputMode
// (IModulePart) in step through it, and runs ChooseCustomOutputDir for message 1233.
// UI thread only.

#include <functional>
#include <string>

#include "SComboBoxEx.h"

class CPageOutputFolder {
public:
    // Posted to the main window when "自定义目录" is picked; the current page answers it.
    static constexpr UINT kMsgChooseOutputDir = 1233;
    static constexpr int kItemCustom = 0;
    static constexpr int kItemNextToSource = 1;
    static constexpr int kItemChoose = 2;

    // `outputMode`: the page's field, 0 custom folder, 1 next to the source.
    explicit CPageOutputFolder(int& outputMode) : m_outputMode(outputMode) {}
    CPageOutputFolder(const CPageOutputFolder&) = delete;
    CPageOutputFolder& operator=(const CPageOutputFolder&) = delete;

    // Binds the page's widgets (both may be null) and subscribes to the combo's event
    // `selectionEvent`: the selection change (any), or EVT_CB_SELCHANGING for the user's picks only.
    void Attach(SOUI::SComboBoxEx* combo, SOUI::SWindow* openDirButton, HWND mainWindow,
                int selectionEvent = SOUI::EVT_CB_SELCHANGE);
    // Told after the user changed the output type or folder (pages that keep them in their
    // settings copy them from here).
    void SetChangeHook(std::function<void()> hook) { m_changed = std::move(hook); }

    // The combo's selection event.
    bool OnOutputComboChanged(SOUI::EventArgs* pEvt);
    // Item 0 shows the folder output goes to, shortened to the box's text area with its last
    // names kept whole (the folders before them give way first, then the product sub-folder's
    // name), with the whole folder as its tip in the drop-down; the button and useCustomFolder follow the selection. While
    // item 0 is shown, whoever selected it, the combo's tooltip is the whole folder.
    void RefreshOutputDirCombo();
    // The folder picker; a cancel returns the combo to what outputMode means.
    void ChooseCustomOutputDir();

    std::wstring outputFolder;  // with a trailing separator
    int useCustomFolder = 1;    // 1: into outputFolder, 0: next to each source

private:
    bool OnShownRowChanged(SOUI::EventArgs* pEvt);
    // The whole folder as the tip while the custom row is shown, else no tip.
    void ApplyTip();

    int& m_outputMode;
    std::wstring m_shownFolder;  // item 0's folder before it was shortened
    SOUI::SComboBoxEx* m_combo = nullptr;
    SOUI::SWindow* m_openDir = nullptr;
    HWND m_mainWindow = nullptr;
    std::function<void()> m_changed;
    bool m_bRefreshing = false;  // our own selection changes are not the user's
};
