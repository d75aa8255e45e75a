#pragma once
// The program's combo drop-down: with its own-tooltip flag set, the kit's default tooltip is
// exchanged for the program's tooltip manager for the window's life, as in the dialog bases.
// Made and owned by its combo box; UI thread only.

#include "SDropDownWnd_ComboBox.h"

namespace SOUI {

class SDropDownWndEx_ComboBox : public SDropDownWnd_ComboBox {
public:
    using SDropDownWnd_ComboBox::SDropDownWnd_ComboBox;
    ~SDropDownWndEx_ComboBox() override;

    void SetOwnToolTip(bool own) { m_bOwnToolTip = own; }
    bool HasOwnToolTip() const { return m_bOwnToolTip; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    bool m_bOwnToolTip = false;
};

}  // namespace SOUI
