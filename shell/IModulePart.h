#pragma once
// A feature page as the shell sees it: a control-part handler bound to one part window of the
// main window, with the loading record of ILoadingFilePart and the operations the main window
// and the module registry call while the page is current.
// Made once by CModuleRegistry, lives until the process ends. UI thread only, except LoadFiles.

#include <string>

#include "ILoadingFilePart.h"
#include "ISCtrlPartHandler.h"

class SDlgMain;

namespace SOUI {
class SComboBoxEx;
class SCtrlEditEx;
class SCtrlHeaderCtrl;
class SMCListViewEx;
class SProgress;
class SRadioBox;
}  // namespace SOUI

class IModulePart : public SOUI::ISCtrlPartHandler, public ILoadingFilePart {
public:
    // `partWindow` may be null when the layout lacks it (the kit has logged the miss).
    IModulePart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    virtual ~IModulePart();

    // The output-folder display follows the settings (wParam of 1232 != 0: product sub-folder).
    virtual void OnOutputSettingChanged(bool createSubFolder) = 0;
    // Right after the registry made the page current; false makes the main window show its
    // refusal tip.
    virtual bool OnActivate(int moduleId, LPARAM argument) = 0;
    // The main window closes: cancel everything. True: nothing runs, close now. False: the page
    // posts 1035, and 1036 and 1145 once its last worker ended; on 1145 it sets exitApproved and
    // posts WM_CLOSE again.
    virtual bool StopBeforeExit() = 0;
    // The page is about to be left for `targetTitle`; false keeps it current.
    virtual bool ConfirmSwitch(const std::wstring& targetTitle) = 0;
    // A file was accepted while loading: refresh the list.
    virtual void UpdateListUi() = 0;
    // A conversion runs (a batch or a single row): closing stops it.
    virtual bool IsConverting() const { return false; }

    // Typed look-ups below the part window; null (logged) on a miss.
    SOUI::SProgress* FindChildProgress(const SOUI::SStringW& name) const;
    SOUI::SComboBoxEx* FindChildComboBoxEx(const SOUI::SStringW& name) const;
    SOUI::SMCListViewEx* FindChildMCListViewEx(const SOUI::SStringW& name) const;
    SOUI::SRadioBox* FindChildRadio(const SOUI::SStringW& name) const;
    SOUI::SCtrlEditEx* FindChildEditEx(const SOUI::SStringW& name) const;
    SOUI::SCtrlHeaderCtrl* FindChildCtrlHeader(const SOUI::SStringW& name) const;

    SDlgMain* mainWindow;
    SOUI::SCtrlPart* partWindow;
    int outputMode = 0;  // 0: the custom output folder, 1: next to each source
    bool exitApproved = false;
};
