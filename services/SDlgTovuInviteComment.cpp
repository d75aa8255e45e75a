/*
 * Shows the rating prompt at most once per process and passes the chosen stars on. ShowIfInvited
 * creates the window, lets it initialise, docks it and hooks the owner; a click on the stars or
 * the close button then leads to Finish, which records the answer and destroys the window, and
 * OnFinalMessage frees the object. The instance pointer and the answered flag are the state that
 * outlives a single call.
 */
#include "SDlgTovuInviteComment.h"

#include "AccountManager.h"
#include "SStarsRating.h"
#include "WindowOps.h"
#include "WindowTextFit.h"

namespace SOUI {

namespace {

constexpr const wchar_t* kLayout = L"LAYOUTGLOBAL:XML_DLG_TOVU_INVITE_COMMENT";
// A title wider than this widens the prompt to the left.
constexpr int kTitleWidth = 194;

SDlgTovuInviteComment* g_instance = nullptr;
bool g_answered = false;

// Asked for afresh at each use, and null when the library offers no export, so callers must check.
ITovuRating* Rating() {
    ITovuExport* tovu = AccountManager::Instance()->GetTovuExport();
    return tovu != nullptr ? tovu->GetRating() : nullptr;
}

}  // namespace

SDlgTovuInviteComment::SDlgTovuInviteComment() : SHostWnd(kLayout) {}

SDlgTovuInviteComment::~SDlgTovuInviteComment() {
    DetachWndProcHook(m_ownerHook);
    if (g_instance == this) g_instance = nullptr;
}

SDlgTovuInviteComment* SDlgTovuInviteComment::Instance() { return g_instance; }

bool SDlgTovuInviteComment::IsAnswered() { return g_answered; }

void SDlgTovuInviteComment::ResetForTesting() {
    if (g_instance != nullptr && g_instance->IsWindow()) g_instance->DestroyWindow();
    // Once OnFinalMessage has run the pointer is null and this does nothing; it matters for a
    // prompt whose window was never created.
    delete g_instance;
    g_instance = nullptr;
    g_answered = false;
}

bool SDlgTovuInviteComment::ShowIfInvited(HWND mainWnd) {
    if (g_answered) return false;
    ITovuRating* rating = Rating();
    IAccountUser* user = AccountManager::Instance()->GetUser();
    // With nobody signed in the library is still asked, with an empty id and a false flag.
    const std::wstring userId = user != nullptr ? user->GetUserId() : L"";
    const bool userFlag = user != nullptr && user->GetUserFlag();
    if (rating == nullptr || !rating->ShouldInvite(userId.c_str(), userFlag)) return false;
    if (g_instance == nullptr) g_instance = new SDlgTovuInviteComment();
    SDlgTovuInviteComment* prompt = g_instance;
    // Set before the window exists, because OnInitDialog measures this title to choose the width.
    prompt->SetProductTitle(L"PelloraRODiver");
    if (!prompt->IsWindow()) {
        // On failure the object stays in g_instance and the next invitation reuses it.
        if (prompt->Create(mainWnd, WS_POPUP, 0, 0, 0, 0, 0) == nullptr) return false;
        // Sent before docking, since it may widen the window and the dock position depends on the
        // width.
        prompt->SendMessage(WM_INITDIALOG);
        prompt->ShowWindow(SW_SHOWNOACTIVATE);
        prompt->DockToOwner(mainWnd);
        prompt->FollowOwner(mainWnd);
    }
    return prompt->IsWindow() != FALSE;
}

void SDlgTovuInviteComment::DockToOwner(HWND owner) {
    if (!IsWindow() || owner == nullptr || !::IsWindow(owner)) return;
    CRect ownerRect;
    CRect rc;
    ::GetWindowRect(owner, &ownerRect);
    GetWindowRect(&rc);
    // For an owner ending at 1000, 700 and a prompt of 300 by 200, the corner goes to 678, 450.
    SetWindowPos(nullptr, ownerRect.right - rc.Width() - kRightGap, ownerRect.bottom - rc.Height() - kBottomGap, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgTovuInviteComment::FollowOwner(HWND owner) {
    // Dropping the old hook first lets a second call switch owners without leaving two hooks.
    DetachWndProcHook(m_ownerHook);
    if (owner == nullptr) return;
    // This window layer reports every move and resize of a window as WM_MOVE and WM_SIZE.
    AttachWndProcHook(
        m_ownerHook, owner,
        [this](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
            // The hook captures this object, so it must be detached before the object dies;
            // Finish, WM_DESTROY and the destructor each do so.
            if (msg == WM_MOVE || msg == WM_SIZE) DockToOwner(hwnd);
            return 1;
        },
        nullptr);
}

BOOL SDlgTovuInviteComment::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                                 DWORD dwMsgMapID) {
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        OnInitDialog();
        OnDpiMessage(msg, wParam, lParam);
        lResult = TRUE;
        return TRUE;
    }
    if (dwMsgMapID == 0 && msg == WM_DESTROY) DetachWndProcHook(m_ownerHook);
    const BOOL handled = SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    // The children are told after the base has dealt with the new scale.
    if (dwMsgMapID == 0 && msg == WM_DPICHANGED) OnDpiMessage(msg, wParam, lParam);
    return handled;
}

void SDlgTovuInviteComment::OnInitDialog() {
    ::SetWindowTextW(m_hWnd, m_productTitle);
    m_title = FindChildByName(L"txt_tip1");
    const int width = MeasureWindowText(m_title, m_productTitle).cx;
    if (width > kTitleWidth) {
        // Wider to the left, so the right edge stays where the dock put it.
        CRect rc;
        GetWindowRect(&rc);
        // A title of 250 gives 55: the left edge moves 55 to the left and the width grows by 55.
        // At 195 the growth is 0.
        const int grow = width - (kTitleWidth + 1);
        SetWindowPos(nullptr, rc.left - grow, rc.top, rc.Width() + grow, rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_title != nullptr) m_title->SetWindowText(m_productTitle);
    BringWindowToFront(m_hWnd);
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SDlgTovuInviteComment::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() != EVT_CMD) return SHostWnd::_HandleEvent(pEvt);
    if (pEvt->idFrom == kIdStars) {
        Submit();
        return TRUE;
    }
    if (pEvt->idFrom == kIdClose) {
        Finish();
        return TRUE;
    }
    return SHostWnd::_HandleEvent(pEvt);
}

void SDlgTovuInviteComment::Submit() {
    ITovuRating* rating = Rating();
    // No stars, no submission: nothing is sent through a control that is not there.
    auto* stars = FindChildByID2<SStarsRating>(kIdStars);
    if (rating != nullptr && stars != nullptr) rating->SubmitRating(stars->GetChooseNums());
    // The prompt ends even when nothing could be submitted, so the user is not asked again.
    Finish();
}

void SDlgTovuInviteComment::Finish() {
    // Set before the window goes, because destroying it leads to OnFinalMessage, which deletes
    // this object; no member may be touched after DestroyWindow.
    g_answered = true;
    DetachWndProcHook(m_ownerHook);
    DestroyWindow();
}

void SDlgTovuInviteComment::OnFinalMessage(HWND hWnd) {
    SHostWnd::OnFinalMessage(hWnd);
    // The window is gone: so is the prompt.
    g_instance = nullptr;
    delete this;
}

}  // namespace SOUI
