#pragma once
// The image compression page (module 1) as the shell sees it: the interface slots of the shell,
// the loading dialog, the drop target and the list's row buttons, the toolbar, the parameter
// panel's handlers and the total progress. Every action goes to the back end (CiBllMain).
// Made once by the module registry for the part window "part_image"; UI thread, except
// LoadFiles, which runs on the loading dialog's thread.

#include <string>
#include <vector>

#include "IFileDropHandler.h"
#include "SPartMoudleImageUi.h"

class SPartMoudleImageController : public SPartMoudleImageUi, public IFileDropHandler {
public:
    static constexpr int kModuleId = 1;
    static constexpr UINT_PTR kProgressTimer = 99;
    static constexpr UINT kProgressTimerMs = 800;
    static constexpr UINT kMsgProgressTick = 1133;
    static constexpr UINT kMsgOutputSettingChanged = 1232;

    SPartMoudleImageController(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 1 from now on.
    static void RegisterWithShell();
    ~SPartMoudleImageController() override = default;

    void OnInit() override;
    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    void OnTimer(UINT_PTR timerId) override;
    void OnOutputSettingChanged(bool createSubFolder) override;
    bool OnActivate(int moduleId, LPARAM argument) override;
    bool StopBeforeExit() override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;
    void UpdateListUi() override;
    void LoadFiles(std::vector<std::wstring> paths) override;
    bool IsConverting() const override;

    void OnDrop(HDROP hDrop) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    bool IsReady() override { return true; }
    bool OpenOutput(int row) override;
    bool RemoveItem(int row) override;
    int StartOrCancelItem(int row, const SStringW& path, int runState) override;

    // The total progress of the list into the bar, its text and the taskbar; the rows redraw.
    void UpdateProgress();
    void ShowRunEnd() override;

private:
    // The list or the drop zone, by whether the back end holds items.
    void ShowListState();
    void BindHandlers();
    void SetHelpTips();
    void SetInitialStepButtons();

    bool OnAddFiles(SOUI::EventArgs* pEvt);
    bool OnAddFolder(SOUI::EventArgs* pEvt);
    bool OnRemoveAll(SOUI::EventArgs* pEvt);
    bool OnStartClick(SOUI::EventArgs* pEvt);
    bool OnTutorialLink(SOUI::EventArgs* pEvt);

    // --- the parameter panel ---
    bool OnFormatRadioClick(SOUI::EventArgs* pEvt);
    bool OnModeRadioClick(SOUI::EventArgs* pEvt);
    bool OnLevelSelChange(SOUI::EventArgs* pEvt);
    bool OnValRatioSpin(SOUI::EventArgs* pEvt);
    bool OnValRatioChange(SOUI::EventArgs* pEvt);
    bool OnSizeRatioSpin(SOUI::EventArgs* pEvt);
    bool OnSizeRatioChange(SOUI::EventArgs* pEvt);
    bool OnPixelWidthSpin(SOUI::EventArgs* pEvt);
    bool OnPixelWidthChange(SOUI::EventArgs* pEvt);
    bool OnPixelHeightSpin(SOUI::EventArgs* pEvt);
    bool OnPixelHeightChange(SOUI::EventArgs* pEvt);
    bool OnFileSizeChange(SOUI::EventArgs* pEvt);
    bool OnSizeUnitSelChange(SOUI::EventArgs* pEvt);
    bool OnOpenDirClick(SOUI::EventArgs* pEvt);

    // One number field of the panel: its edit, its two buttons, its upper bound and the setter
    // that stores a value.
    struct NumberField {
        const wchar_t* edit;
        const wchar_t* up;
        const wchar_t* down;
        int max;
        void (*store)(int value);
    };
    static const NumberField kValRatio;
    static const NumberField kSizeRatio;
    static const NumberField kPixelWidth;
    static const NumberField kPixelHeight;
    bool StepField(const NumberField& field, SOUI::EventArgs* pEvt);
    bool TypeField(const NumberField& field, SOUI::EventArgs* pEvt);
    // The target size from the edit's text and `unit` into the settings (the MB cap rewrites it).
    void StoreTargetSize(int unit);
    void SetButtons(const NumberField& field, bool upEnabled, bool downEnabled);
    // The progress timer ticks while work runs or rows come; it rests once nothing does.
    void WakeProgressTimer();
    // The timer stopped because nothing ran or loaded while the page was current; false once
    // the page is left, so nothing wakes it then.
    bool m_progressResting = false;
};
