/*
 * Implements the presenter calls by storing their arguments in members that the getters read back.
 * Most values show just the latest call, while invalidations and move drags are also counted.
 * Nothing is drawn and no input is produced, so a test drives the host and then reads the state
 * here.
 */
#pragma once
// A presenter without a display: records what its host told it (for tests), and keeps the
// pending dirty area as the union of invalidated rectangles.

#include <vector>

#include "IHostPresenter.h"

namespace SOUI {

class SOffscreenPresenter : public IHostPresenter {
public:
    void OnHostCreated(HWND hwnd, const CRect& rcWnd) override;
    void OnHostShown(BOOL bShow) override;
    void OnHostMoved(const CRect& rcWnd) override;
    void OnInvalidate(const CRect& rcClient) override;
    void OnHostDestroyed() override;
    void OnHostStateChanged(UINT sizeType) override { m_sizeType = sizeType; }
    void OnHostCapture(BOOL bCapture) override { m_bCaptured = bCapture != FALSE; }
    void OnHostAlpha(BYTE alpha) override { m_alpha = alpha; }
    void OnHostCursor(HCURSOR cursor) override { m_cursor = cursor; }
    // The count tells a repeated drag from the same point apart from a single one, which the
    // stored point alone could not.
    void OnHostMoveDrag(const CPoint& ptPress) override {
        ++m_moveDrags;
        m_ptMoveDrag = ptPress;
    }
    // False says there is no rectangle to take; the output is left untouched.
    bool TakeNativeRect(CRect*) override { return false; }
    void OnHostIme(BOOL bOn, const CRect& rcCaret) override {
        m_bImeOn = bOn != FALSE;
        m_rcImeCaret = rcCaret;
    }
    // There is no preedit text to hand over, so neither output is written and both pointers may be
    // null.
    bool TakePreedit(SStringW*, int*) override { return false; }
    void OnHostTitle(const SStringW& title) override { m_title = title; }
    void OnHostHoldInput(BOOL bHold) override { m_bHolding = bHold != FALSE; }

    HWND GetHwnd() const { return m_hwnd; }
    bool IsShown() const { return m_bShown; }
    // Stays true once set, even if the host is created again on this presenter. The handle and
    // rectangle also keep their last values after destruction.
    bool IsDestroyed() const { return m_bDestroyed; }
    CRect GetWindowRect() const { return m_rcWnd; }
    // The union of rectangles invalidated since the last TakeDirtyRect.
    CRect TakeDirtyRect();
    // Counts non-empty invalidations over the presenter's whole life; TakeDirtyRect does not reset
    // it.
    int GetInvalidateCount() const { return m_invalidateCount; }
    UINT GetSizeType() const { return m_sizeType; }
    bool IsCaptured() const { return m_bCaptured; }
    BYTE GetAlpha() const { return m_alpha; }
    HCURSOR GetCursor() const { return m_cursor; }
    int GetMoveDragCount() const { return m_moveDrags; }
    // The press point of the last move drag.
    CPoint GetMoveDragPoint() const { return m_ptMoveDrag; }
    bool IsImeOn() const { return m_bImeOn; }
    CRect GetImeCaret() const { return m_rcImeCaret; }
    SStringW GetTitle() const { return m_title; }
    bool IsHoldingInput() const { return m_bHolding; }

private:
    HWND m_hwnd = nullptr;
    bool m_bShown = false;
    bool m_bDestroyed = false;
    CRect m_rcWnd;
    // Empty means nothing is pending.
    CRect m_rcDirty;
    int m_invalidateCount = 0;
    UINT m_sizeType = SIZE_RESTORED;
    bool m_bCaptured = false;
    BYTE m_alpha = 0xFF;
    HCURSOR m_cursor = nullptr;
    int m_moveDrags = 0;
    CPoint m_ptMoveDrag;
    bool m_bImeOn = false;
    CRect m_rcImeCaret;
    SStringW m_title;
    bool m_bHolding = false;
};

}  // namespace SOUI
