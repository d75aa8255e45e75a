#pragma once
// The default tooltip: keeps the current tip (widget, rectangle, text) without a window of its
// own; the tooltip window that shows it comes with painting. Made by STipCtrlFactory.

#include "IToolTip.h"

namespace SOUI {

class STipCtrl : public IToolTip {
public:
    explicit STipCtrl(HWND hOwner) : m_hOwner(hOwner) {}

    void UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;
    BOOL PreTranslateMessage(MSG* /*pMsg*/) override { return FALSE; }

    HWND GetOwner() const { return m_hOwner; }
    bool IsShowing() const { return m_id.swnd != 0; }
    const TIPID& GetCurrentId() const { return m_id; }
    const SStringW& GetCurrentText() const { return m_text; }
    const CRect& GetCurrentRect() const { return m_rc; }

private:
    HWND m_hOwner;
    TIPID m_id;
    CRect m_rc;
    SStringW m_text;
};

}  // namespace SOUI
