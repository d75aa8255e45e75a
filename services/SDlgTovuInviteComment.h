#pragma once
// The rating prompt: a small window docked to the bottom-right corner of the main window that
// invites the user to give the product five stars. The chosen star count goes to the
// promotion library; submitting or closing ends the prompt for the rest of the process. The
// prompt follows the main window when that moves or resizes.
// At most one per process; it deletes itself once its window is gone. UI thread only.

#include "SDpiHandler.h"
#include "SHostWnd.h"
#include "WndProcHook.h"

namespace SOUI {

class SDlgTovuInviteComment : public SHostWnd, public SDpiHandler<SDlgTovuInviteComment> {
public:
    static constexpr int kIdStars = 1;
    static constexpr int kIdClose = 8;
    // Where the prompt sits inside the owner: its right edge 22 px left of the owner's, its
    // bottom 50 px above the owner's.
    static constexpr int kRightGap = 22;
    static constexpr int kBottomGap = 50;

    // The shell's entry: when the promotion library's ShouldInvite answers true and the prompt
    // was never answered, shows it (made on first need) docked to `mainWnd` and following it.
    // True when the prompt is up afterwards.
    static bool ShowIfInvited(HWND mainWnd);
    // The one prompt, null while none exists.
    static SDlgTovuInviteComment* Instance();
    static bool IsAnswered();
    static void ResetForTesting();

    void SetProductTitle(const SStringW& title) { m_productTitle = title; }
    // Moves the prompt (its size kept) to its place inside `owner`; nothing when either window
    // is gone.
    void DockToOwner(HWND owner);
    // With an owner: docks again whenever the owner moves or changes size. Null: stops.
    void FollowOwner(HWND owner);

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void OnFinalMessage(HWND hWnd) override;

private:
    SDlgTovuInviteComment();
    ~SDlgTovuInviteComment() override;

    void OnInitDialog();
    void Submit();
    // Answered: no prompt again in this process.
    void Finish();

    WndProcHook m_ownerHook;
    SWindow* m_title = nullptr;
    SStringW m_productTitle = L"PelloraRODiver";
};

}  // namespace SOUI
