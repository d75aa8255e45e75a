#pragma once
// The behaviour the program's tooltip windows share: a hidden pop-up that never activates,
// follows the mouse messages of a host (shows after a delay while the pointer rests on the
// tool, hides after another delay, when the pointer leaves the tool or on a button press) and
// deletes itself when its window is finally destroyed. Subclasses say where it waits and how it
// shows. Made on the heap by its owner; UI thread only.

#include "IToolTip.h"
#include "SDlgBaseWnd.h"

namespace SOUI {

class STooltipBase : public IToolTip, public SDlgBaseWnd {
public:
    static constexpr UINT_PTR kShowTimerId = 1;
    static constexpr UINT_PTR kHideTimerId = 2;
    static constexpr int kHideDelayMs = 5000;
    // Window styles of every tooltip window: a pop-up with no owner that is never activated.
    static constexpr DWORD kTipStyle = WS_POPUP | WS_CLIPCHILDREN | 3;
    static constexpr DWORD kTipExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

    ~STooltipBase() override = default;

    // Creates the window with no owner at 0,0 (sized to its layout), sends it WM_INITDIALOG
    // and hides it. From then on the window owns this object, which deletes itself when the
    // window is destroyed. False when the window cannot be made: the caller still owns it.
    bool CreateTipWindow();

    // --- IToolTip ---
    // The mouse relay as a filter of the loop: never eats a message.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    int GetShowDelay() const { return m_showDelayMs; }
    int GetHideDelay() const { return m_hideDelayMs; }
    const TIPID& GetTipId() const { return m_id; }
    const CRect& GetToolRect() const { return m_rcTool; }
    const SStringW& GetTipText() const { return m_text; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    STooltipBase(const SStringW& layoutName, int showDelayMs);

    // Where the window waits, unsized and not activated, while the show timer runs; `msg` is
    // the mouse move that started it (its window's client coordinates).
    virtual void MoveToWaitingPosition(const MSG& msg) = 0;
    // Shows the current text; nothing when it is empty.
    virtual void ShowTip() = 0;
    // The tool has just been stored by UpdateTip.
    virtual void OnToolUpdated() {}

    // Puts the text into "txt_tip" and sizes the window to its content where it is.
    void ApplyTextAndFit();
    // Shows the window topmost over `rc` without activating it or reordering its owner.
    void ShowTopmostAt(const CRect& rc);
    void SetTipText(const SStringW& text) { m_text = text; }

    void OnFinalMessage(HWND hWnd) override;

private:
    void Relay(const MSG& msg);
    // Hidden, no tool rectangle, no text, no hide timer.
    void HideAndForgetTool();
    void OnShowTimer();

    int m_showDelayMs;
    int m_hideDelayMs = kHideDelayMs;
    SStringW m_text;
    CRect m_rcTool;
    TIPID m_id;
    SWindow* m_txtTip = nullptr;
    bool m_bOwnedByWindow = false;
};

}  // namespace SOUI
