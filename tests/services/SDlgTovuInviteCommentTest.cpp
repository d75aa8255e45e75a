/*
 * Drives the rating prompt through its window messages, with a plain test window as its owner. The
 * fixture writes the invitation into a temporary services ini, starts the account service from the
 * plug-in folder and clears the prompt's static state, so each test begins uninvited by what an
 * earlier one did. The tests then ask for the prompt, move or click it, and judge the outcome by
 * its rectangle, by Instance() and IsAnswered(), and by the trace file in which a submitted rating
 * leaves a line.
 */
#include "SDlgTovuInviteComment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "AccountManager.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "ProgramUiFixture.h"
#include "SStarsRating.h"
#include "TestWindow.h"
#include "WindowTextFit.h"

using SOUI::CRect;
using SOUI::SDlgTovuInviteComment;

namespace {

class SDlgTovuInviteCommentTest : public uikit_testing::ProgramUiFixture {
protected:
    // The base fixture comes first. The owner gets a known place at the end, 100,50 and 1000 x
    // 700, which the docking is worked out from.
    void SetUp() override {
        ProgramUiFixture::SetUp();
        Invite(true);
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        InitAccountServiceOnce(ProductIdentity::Load());
        SDlgTovuInviteComment::ResetForTesting();
        SetWindowPos(m_main.Handle(), nullptr, 100, 50, 1000, 700, SWP_NOZORDER);
        ShowWindow(m_main.Handle(), SW_SHOW);
    }
    void TearDown() override {
        // Runs SetUp backwards: the prompt ends before the service it submits to, and the base
        // fixture goes last.
        SDlgTovuInviteComment::ResetForTesting();
        AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        ProgramUiFixture::TearDown();
    }
    // Rewrites the whole ini, so a test can call it again after SetUp to change the answer.
    void Invite(bool on) {
        testing_support::WriteServicesIniWithTrace(m_home, m_trace,
                                                   on ? L"[RATING]\r\nInvite=1\r\n" : L"[RATING]\r\nInvite=0\r\n");
    }
    std::string Trace() const { return testing_support::ServiceTrace(m_trace); }
    static CRect PromptRect() {
        CRect rc;
        GetWindowRect(SDlgTovuInviteComment::Instance()->GetHwnd(), &rc);
        return rc;
    }
    // Where the prompt belongs inside the main window.
    CRect Docked(const CRect& prompt) const {
        // For the owner at 100,50 and 1000 x 700 the right edge is 1100 and the bottom 750, so a
        // prompt of 448 x 98 belongs at 630,602. Only the size of `prompt` is used.
        const CRect main = WindowRect(m_main.Handle());
        const int left = main.right - prompt.Width() - 22;
        const int top = main.bottom - prompt.Height() - 50;
        return CRect(left, top, left + prompt.Width(), top + prompt.Height());
    }
    // A click on star `n` of five; `hover` moves over it first.
    void ClickStar(int n, bool hover) {
        SDlgTovuInviteComment* prompt = SDlgTovuInviteComment::Instance();
        const CRect stars = prompt->FindChildByID(SDlgTovuInviteComment::kIdStars)->GetWindowRect();
        // The centre of star n: five equal stars make ten half-widths, and the centre is at the
        // odd ones. Star 1 lies at 1/10 of the row, star 3 at 5/10.
        const int x = stars.left + stars.Width() * (2 * n - 1) / 10;
        const int y = stars.CenterPoint().y;
        if (hover) RestAt(prompt->GetHwnd(), x, y);
        Mouse(prompt->GetHwnd(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(prompt->GetHwnd(), WM_LBUTTONUP, x, y);
    }

    testing_support::ScopedDataHome m_home;
    // Needs m_home to be built already, so the order of these two members matters.
    std::filesystem::path m_trace = m_home.dir().path() / "trace.txt";
    testing_support::TestWindow m_main;
};

TEST_F(SDlgTovuInviteCommentTest, DocksToTheMainWindowAndFollowsItKeepingItsSize) {
    ASSERT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    const CRect first = PromptRect();
    EXPECT_EQ(first.Size(), SOUI::CSize(448, 98));
    EXPECT_EQ(first, Docked(first));
    EXPECT_TRUE(IsWindowVisible(SDlgTovuInviteComment::Instance()->GetHwnd()));
    EXPECT_EQ(SDlgTovuInviteComment::Instance()->GetOwnerHwnd(), m_main.Handle());

    SetWindowPos(m_main.Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // moved
    // No messages are pumped between the move and this check, so the prompt has to follow within
    // SetWindowPos itself. The owner's right edge is now 1300 and its bottom 900, which puts the
    // prompt at 830,752.
    EXPECT_EQ(PromptRect(), Docked(first));
    SetWindowPos(m_main.Handle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);  // resized
    // At 800 x 600 the owner ends at 1100,800, so the prompt goes to 630,652.
    EXPECT_EQ(PromptRect(), Docked(first));
    EXPECT_EQ(PromptRect().Size(), first.Size());
    // A second positive answer shows the same prompt, no second one.
    SDlgTovuInviteComment* prompt = SDlgTovuInviteComment::Instance();
    EXPECT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    EXPECT_EQ(SDlgTovuInviteComment::Instance(), prompt);
}

TEST_F(SDlgTovuInviteCommentTest, StarsSubmitTheCountUnderTheMouseAndEndThePromptForGood) {
    const struct {
        int star;
        bool hover;
        const char* submitted;
    } kCases[] = {{3, true, "tovu Rating.Submit 3\n"}, {1, true, "tovu Rating.Submit 1\n"},
                  {2, false, "tovu Rating.Submit 5\n"}};  // no move over the stars: five
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.star);
        // An answered prompt does not come back by itself, so each case clears that state. The old
        // trace goes too, or a line from the case before could satisfy the search.
        SDlgTovuInviteComment::ResetForTesting();
        std::filesystem::remove(m_trace);
        ASSERT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
        ClickStar(c.star, c.hover);
        EXPECT_NE(Trace().find(c.submitted), std::string::npos) << Trace();
        EXPECT_EQ(SDlgTovuInviteComment::Instance(), nullptr);
        EXPECT_TRUE(SDlgTovuInviteComment::IsAnswered());
        // The ini still invites at this point; the answer alone holds the prompt back.
        EXPECT_FALSE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    }
}

TEST_F(SDlgTovuInviteCommentTest, ClosingSubmitsNothingAndNoPromptFollows) {
    ASSERT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    SDlgTovuInviteComment* prompt = SDlgTovuInviteComment::Instance();
    prompt->FindChildByID(SDlgTovuInviteComment::kIdClose)->FireCommand();
    // Lets messages posted by the close command run before the result is checked.
    win32::PumpPending();
    EXPECT_EQ(SDlgTovuInviteComment::Instance(), nullptr);
    EXPECT_EQ(Trace().find("Rating.Submit"), std::string::npos);
    EXPECT_FALSE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    // Moving the main window after the prompt is gone is harmless.
    SetWindowPos(m_main.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

TEST_F(SDlgTovuInviteCommentTest, AWideTitleWidensThePromptToTheLeft) {
    ASSERT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    SDlgTovuInviteComment* prompt = SDlgTovuInviteComment::Instance();
    const CRect before = PromptRect();
    const SOUI::SStringW wide = L"PelloraRODiver 专业版批量转换工具套件";
    // Measured with the label itself, so the expected width follows whatever font is in use.
    const int width = SOUI::MeasureWindowText(prompt->FindChildByName(L"txt_tip1"), wide).cx;
    ASSERT_GT(width, 194) << "the title must be wider than its room";
    prompt->SetProductTitle(wide);
    // The title is set after the prompt is already up, so the initialisation is sent again to fit
    // the window to it.
    prompt->SendMessage(WM_INITDIALOG);
    const CRect after = PromptRect();
    EXPECT_EQ(after.right, before.right);
    // The title has room for 195 pixels, and the left edge moves out by what exceeds it: a title
    // 260 wide moves it by 65.
    EXPECT_EQ(after.left, before.left - (width - 195));
    EXPECT_EQ(prompt->FindChildByName(L"txt_tip1")->GetWindowText(), wide);
    // Docked again, the right edge keeps its place inside the main window.
    prompt->DockToOwner(m_main.Handle());
    EXPECT_EQ(PromptRect(), Docked(after));
}

TEST_F(SDlgTovuInviteCommentTest, NoInvitationNoPrompt) {
    // SetUp has already started the service with an invitation, so this also shows that the later
    // ini is the one that counts.
    Invite(false);
    EXPECT_FALSE(SDlgTovuInviteComment::ShowIfInvited(m_main.Handle()));
    EXPECT_EQ(SDlgTovuInviteComment::Instance(), nullptr);
}

}  // namespace
