#pragma once
// A notice window that shows without taking the focus, counts down, fades out and hides
// itself: 100 ticks of 10 ms, the last 20 of them fading. Subclasses lay out the content for
// each show. Owned by whoever creates it; UI thread only.

#include "SDlgBaseWnd.h"

namespace SOUI {

class SDlgToastBase : public SDlgBaseWnd {
public:
    static constexpr UINT_PTR kTickTimerId = 1;
    static constexpr UINT kTickMs = 10;
    static constexpr float kCountFrom = 1000.0f;
    static constexpr float kStepPerTick = 10.0f;
    // The fade runs while this much of the count is left.
    static constexpr float kFadeFrom = 200.0f;

    explicit SDlgToastBase(const SStringW& layoutName);

    // Restarts the count at 1000, rebuilds the content and shows the window topmost, opaque and
    // not activated. Nothing happens while the window is not made.
    void Show();

    float GetRemaining() const { return m_remaining; }
    float GetStep() const { return m_step; }
    // The opacity for what is left of the count: remaining / 200 of full, truncated.
    static BYTE FadeAlpha(float remaining);

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    // Lays out the content for the next show.
    virtual void RebuildContent() = 0;

private:
    void OnTick();
    void SetAlpha(BYTE alpha);

    float m_remaining = 0.0f;
    float m_step = 0.0f;
};

}  // namespace SOUI
