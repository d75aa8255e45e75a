#pragma once
// The page of a feature whose own page is not written yet: the module page's frame with the
// feature's title and a line saying the feature is on its way. It takes no files, runs nothing
// and may always be left or closed. Made by CModuleRegistry; UI thread only.

#include "IModulePart.h"

class CModulePlaceholderPart : public IModulePart {
public:
    CModulePlaceholderPart(int moduleId, SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);

    int GetModuleId() const { return m_moduleId; }

    void OnInit() override;
    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    void OnOutputSettingChanged(bool /*createSubFolder*/) override {}
    bool OnActivate(int /*moduleId*/, LPARAM /*argument*/) override { return true; }
    bool StopBeforeExit() override { return true; }
    bool ConfirmSwitch(const std::wstring& /*targetTitle*/) override { return true; }
    void UpdateListUi() override {}
    // Rejects every path as an unsupported format and reports the end.
    void LoadFiles(std::vector<std::wstring> paths) override;

private:
    int m_moduleId;
    bool m_bInitialised = false;
};
