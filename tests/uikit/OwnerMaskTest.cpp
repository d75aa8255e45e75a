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
    explicit Owner(Answer a = {}, DWORD exStyle = 0)
        : answer(std::move(a)), window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m == SOUI::kMsgMaskGeometry && answer) {
                  answer(reinterpret_cast<BYTE*>(w), reinterpret_cast<MaskGeometry*>(l));
                  return 0;
              }
              return DefWindowProcW(h, m, w, l);
          }) {
        SetWindowPos(window.Handle(), nullptr, 100, 100, 800, 600, SWP_NOZORDER);
        SetWindowLongPtrW(window.Handle(), GWL_EXSTYLE, exStyle);
    }
    Answer answer;
    TestWindow window;
};

}  // namespace

TEST(OwnerMaskTest, TheMaskRectangleFollowsTheOwnersKindAndAnswer) {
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
    kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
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
    SOUI::FollowOwner(*mask, owner.window.Handle());
    CRect rc;
    mask->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(93, 93, 907, 707));
    SetWindowPos(owner.window.Handle(), nullptr, 300, 50, 400, 300, SWP_NOZORDER);
    SOUI::FollowOwner(*mask, owner.window.Handle());
    mask->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(293, 43, 707, 357));
}
