#pragma once
// The general settings dialog ("通用设置"): the product-named output sub-folder and hardware
// video encoding of GlobalSetting. OK saves them to config.ini, tells the main window (1232)
// and confirms with a toast, or says that the file could not be written; close and Esc change
// nothing. A local of the main window's command 14; UI thread only.

#include "SDlgBase.h"

namespace SOUI {
class SCheckBox;
}

class SDlgFileComSet : public SOUI::SDlgBase {
public:
    static constexpr UINT kMsgOutputSettingChanged = 1232;
    // The minimum content size at 100 % scale.
    static constexpr int kBaseWidth = 320;
    static constexpr int kBaseHeight = 148;

    // `mainWnd` receives 1232 on OK.
    explicit SDlgFileComSet(HWND mainWnd);
    ~SDlgFileComSet() override;

    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // OK: the boxes into GlobalSetting, saved; 1232 posted; the toast or the failure box; ends 8.
    void Save();
    // Grows the window to the minimum content size at its scale (never shrinks it), then centres
    // it on its owner.
    void FitToContent();

private:
    HWND m_mainWnd;
    SOUI::SWindow* m_pCheckSubFolder = nullptr;
    SOUI::SWindow* m_pCheckHardware = nullptr;
    SOUI::SWindow* m_pLoading = nullptr;
};
