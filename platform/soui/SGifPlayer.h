#pragma once
// Plays an animated skin ("gifplayer", attribute "skin"): frame after frame by their delays on a
// widget timer, stretched over the client area, repainting only itself. It plays while it is
// shown in a shown host: hidden (itself, a parent or its host window) it stops on its frame at
// once, and plays on when it is shown again. A skin that is not animated is drawn as a still
// picture.
// Owned by its parent window; UI thread only.

#include "SSkinAni.h"
#include "SWindow.h"

namespace SOUI {

class SGifPlayer : public SWindow {
    SOUI_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer")
public:
    static constexpr char kFrameTimer = 1;

    // "skin" starts the new skin from its first frame.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    SSkinAni* GetAniSkin() const { return sobj_cast<SSkinAni>(GetSkin()); }
    int GetCurrentFrame() const { return m_frame; }
    bool IsPlaying() const { return m_bPlaying; }
    // The frame size in a content-sized dimension.
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnRelayout(const CRect& rcWnd) override;
    void OnTimer(char id) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    // Shown in the tree and in a host window that is shown: frames would reach the screen.
    bool IsOnScreen() const;
    // Starts the timer for the current frame when there is something to play, else stops.
    void Play();
    void Stop();

    int m_frame = 0;
    bool m_bPlaying = false;
};

}  // namespace SOUI
