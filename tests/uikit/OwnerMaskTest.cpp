/*
 * Checks the mask window laid over an owner: how its rectangle is computed, how it is created, and
 * how it follows the owner. GetOwnerMaskRect sends the owner a geometry message, and the answer
 * can set margins, keep the plain rectangle or ask for round corners. CreateOwnerMask builds a
 * hidden owned window from the program's layout, and FollowOwner has to be called again after the
 * owner moves. The last test adds the clipping at the screen's edges, which must come out the same
 * for a new mask and a moved one.
 */
#include "OwnerMask.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KitTestApp.h"
#include "SResProviderPE.h"
#include "TestWindow.h"

using SOUI::CRect;
using SOUI::MaskGeometry;
using testing_support::TestWindow;

namespace {

// An owner at (100, 100, 900, 700) whose answer to the geometry message is `answer`
// (none: it does not answer, as no window of the program does).
struct Owner {
    using Answer = std::function<void(BYTE* keep, MaskGeometry* geometry)>;
    // `answer` must stay declared before `window`: members are built in that order, and the window
    // procedure already reads `answer` for messages that arrive during creation. The lambda holds
    // `this`, so an Owner must not be copied or moved.
    explicit Owner(Answer a = {}, DWORD exStyle = 0)
        : answer(std::move(a)), window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              // The message carries two pointers to fill in: the keep byte in wParam and the
              // geometry in lParam. With no answer set it goes to DefWindowProcW, which leaves
              // both as the sender set them.
              if (m == SOUI::kMsgMaskGeometry && answer) {
                  answer(reinterpret_cast<BYTE*>(w), reinterpret_cast<MaskGeometry*>(l));
                  return 0;
              }
              return DefWindowProcW(h, m, w, l);
          }) {
        // Position and size, not corners: 100 + 800 and 100 + 600 give the right and bottom edges
        // 900 and 700.
        SetWindowPos(window.Handle(), nullptr, 100, 100, 800, 600, SWP_NOZORDER);
        // Replaces the whole extended style, so 0 makes sure the owner is not layered.
        SetWindowLongPtrW(window.Handle(), GWL_EXSTYLE, exStyle);
    }
    Answer answer;
    TestWindow window;
};

}  // namespace

TEST(OwnerMaskTest, TheMaskRectangleFollowsTheOwnersKindAndAnswer) {
    // Four different values, so that swapped sides would show. They move the edges outward: 100 -
    // 10 = 90, 100 - 20 = 80, 900 + 30 = 930 and 700 + 40 = 740.
    const auto margins = [](BYTE*, MaskGeometry* g) {
        g->useMargins = true;
        g->leftMargin = 10;
        g->topMargin = 20;
        g->rightMargin = 30;
        g->bottomMargin = 40;
    };
    const struct {
        const char* name;
        DWORD exStyle;
        Owner::Answer answer;
        CRect want;
    } kCases[] = {
        {"non-layered owner grows by 7", 0, nullptr, CRect(93, 93, 907, 707)},
        {"layered owner keeps its rectangle", WS_EX_LAYERED, nullptr, CRect(100, 100, 900, 700)},
        {"margins asked for", 0, margins, CRect(90, 80, 930, 740)},
        {"margins win over a layered owner's rectangle", WS_EX_LAYERED, margins, CRect(90, 80, 930, 740)},
        {"the keep byte keeps a non-layered owner's rectangle", 0, [](BYTE* keep, MaskGeometry*) { *keep = 1; },
         CRect(100, 100, 900, 700)},
        {"margins left off are not used", 0, [](BYTE*, MaskGeometry* g) { g->leftMargin = 50; },
         CRect(93, 93, 907, 707)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Owner owner(c.answer, c.exStyle);
        MaskGeometry geometry;
        geometry.roundX = 3;  // stale values are not what the owner sees
        EXPECT_EQ(SOUI::GetOwnerMaskRect(owner.window.Handle(), &geometry), c.want);
    }
}

TEST(OwnerMaskTest, TheMaskIsMadeOwnedAtItsRectangleWithTheOwnersCorners) {
    uikit_testing::KitTestApp kit;
    // Creating the mask needs the program's own layout, which the kit's empty folder does not
    // have.
    kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
    // The corners reach the background as "x,y". When only roundY = 4 is set, roundX keeps its
    // default of -1, which gives "-1,4".
    const struct {
        const char* name;
        Owner::Answer answer;
        const wchar_t* round;  // null: the layout's (none)
    } kCases[] = {
        {"no corners asked for", nullptr, nullptr},
        {"both corners", [](BYTE*, MaskGeometry* g) { g->roundX = 6, g->roundY = 8; }, L"6,8"},
        {"one corner is enough", [](BYTE*, MaskGeometry* g) { g->roundY = 4; }, L"-1,4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Owner owner(c.answer);
        // Declared after the owner, so the mask is destroyed while its owner window still exists.
        const std::shared_ptr<SOUI::SDlgBaseWnd> mask = SOUI::CreateOwnerMask(owner.window.Handle());
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->GetOwnerHwnd(), owner.window.Handle());
        EXPECT_FALSE(mask->IsWindowVisible());
        CRect rc;
        mask->GetWindowRect(&rc);
        EXPECT_EQ(rc, CRect(93, 93, 907, 707));
        EXPECT_EQ(mask->GetTitle(), L"mask");
        // It never takes the activation or the keys from the dialog on it.
        EXPECT_NE(mask->GetExStyle() & WS_EX_NOACTIVATE, 0u);
        SOUI::SWindow* bg = mask->FindChildByName(L"bg_mask");
        ASSERT_NE(bg, nullptr);
        // The padding of 7 puts the background exactly over the owner's body.
        EXPECT_EQ(bg->GetWindowRect(), CRect(7, 7, 807, 607));
        SOUI::SStringW round;
        // Without corners the attribute must be absent altogether, not present with some neutral
        // value.
        EXPECT_EQ(bg->GetAttribute(L"round", &round), c.round != nullptr);
        if (c.round != nullptr) {
            EXPECT_EQ(round, c.round);
        }
    }
}

TEST(OwnerMaskTest, TheMaskFollowsTheOwnersNewRectangle) {
    uikit_testing::KitTestApp kit;
    kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
    Owner owner;
    const std::shared_ptr<SOUI::SDlgBaseWnd> mask = SOUI::CreateOwnerMask(owner.window.Handle());
    ASSERT_NE(mask, nullptr);
    // The owner has not moved yet, so this first call must leave the mask where it was made.
    SOUI::FollowOwner(*mask, owner.window.Handle());
    CRect rc;
    mask->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(93, 93, 907, 707));
    // The new owner spans 300 to 700 and 50 to 350; 7 more on each side gives 293, 43, 707 and
    // 357.
    SetWindowPos(owner.window.Handle(), nullptr, 300, 50, 400, 300, SWP_NOZORDER);
    SOUI::FollowOwner(*mask, owner.window.Handle());
    mask->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(293, 43, 707, 357));
}

// A window manager keeps a window it places on the screen: a mask reaching past the screen's
// edge is made, and follows, over the owner's visible part only, its background meeting the
// screen's edge (the headless screen: 1920 x 1080 from 0, 0).
TEST(OwnerMaskTest, TheMaskCoversOnlyTheOwnersVisiblePartPastTheScreensEdge) {
    uikit_testing::KitTestApp kit;
    kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
    // The mask is the owner grown by 7 and cut to the screen; the background is the owner's
    // visible part, relative to the mask. Past the right edge, the mask runs from 1500 - 7 = 1493
    // to 1920, and the background from 7 to 1920 - 1493 = 427. Past the left edge, the mask starts
    // at 0 instead of -307, so the background starts at 0 and ends at the owner's right edge, 500.
    const struct {
        const char* name;
        CRect owner;
        CRect mask;  // on the screen
        CRect bg;    // in the mask
    } kCases[] = {
        {"on the screen", CRect(100, 100, 900, 700), CRect(93, 93, 907, 707), CRect(7, 7, 807, 607)},
        {"past the right edge", CRect(1500, 100, 2300, 700), CRect(1493, 93, 1920, 707), CRect(7, 7, 427, 607)},
        {"past the left edge", CRect(-300, 100, 500, 700), CRect(0, 93, 507, 707), CRect(0, 7, 500, 607)},
        {"the shadow alone past the bottom", CRect(100, 476, 900, 1076), CRect(93, 469, 907, 1080),
         CRect(7, 7, 807, 607)},
        {"past the top", CRect(100, -200, 900, 400), CRect(93, 0, 907, 407), CRect(7, 0, 807, 400)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        // Made while the owner is still at its first place, so it reaches the case's rectangle
        // only through FollowOwner. The second mask is created after the move.
        const std::shared_ptr<SOUI::SDlgBaseWnd> followed = SOUI::CreateOwnerMask(owner.window.Handle());
        ASSERT_NE(followed, nullptr);
        SetWindowPos(owner.window.Handle(), nullptr, c.owner.left, c.owner.top, c.owner.Width(), c.owner.Height(),
                     SWP_NOZORDER);
        SOUI::FollowOwner(*followed, owner.window.Handle());
        const std::shared_ptr<SOUI::SDlgBaseWnd> made = SOUI::CreateOwnerMask(owner.window.Handle());
        ASSERT_NE(made, nullptr);
        for (SOUI::SDlgBaseWnd* mask : {followed.get(), made.get()}) {
            SCOPED_TRACE(mask == made.get() ? "made there" : "followed there");
            CRect rc;
            mask->GetWindowRect(&rc);
            EXPECT_EQ(rc, c.mask);
            // The background's rectangle comes from the layout, so it is brought up to date with
            // the mask's new size before being read.
            mask->UpdateLayout();
            SOUI::SWindow* bg = mask->FindChildByName(L"bg_mask");
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(bg->GetWindowRect(), c.bg);
        }
    }
}
