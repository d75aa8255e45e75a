#pragma once
// A program window with controls that carry tip texts, for the tooltip tests: at (100, 100),
// 400 x 300, its tooltip slot holding the program's tooltip manager.

#include <memory>

#include "ProgramUiFixture.h"
#include "SDlgBaseWnd.h"
#include "SMgrTooltip.h"
#include "STooltipCmn.h"

namespace uikit_testing {

// Control rectangles in the host's client coordinates.
inline constexpr RECT kRectA{10, 10, 110, 40};
inline constexpr RECT kRectB{200, 10, 300, 40};
inline constexpr RECT kRectRow1{10, 200, 110, 230};
inline constexpr RECT kRectRow2{200, 200, 300, 230};

inline constexpr char kTooltipHostLayout[] = R"(<SOUI size="400,300"><root>
  <window name="a" pos="10,10,110,40" tip="tip a"/>
  <window name="b" pos="200,10,300,40" tip="tip b"/>
  <window name="plain" pos="10,100,110,130"/>
  <window name="row1" id="7" pos="10,200,110,230" tip="one"/>
  <window name="row2" id="7" pos="200,200,300,230" tip="two"/>
</root></SOUI>)";

class TooltipHostTest : public ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        m_kit.AddXml("layout", "tip_host", kTooltipHostLayout);
        m_host = std::make_unique<SOUI::SDlgBaseWnd>(L"LAYOUT:tip_host");
        ASSERT_NE(m_host->Create(nullptr, WS_POPUP, 0, 100, 100, 0, 0), nullptr);
        m_host->ShowWindow(SW_SHOWNORMAL);
        m_manager = dynamic_cast<SOUI::SMgrTooltip*>(m_host->GetToolTip());
        ASSERT_NE(m_manager, nullptr);
        m_cmn = dynamic_cast<SOUI::STooltipCmn*>(m_manager->GetDefaultToolTip());
        ASSERT_NE(m_cmn, nullptr);
    }
    void TearDown() override {
        m_host.reset();
        ProgramUiFixture::TearDown();
    }

    HWND Host() const { return m_host->GetHwnd(); }
    SOUI::SWindow* Control(const wchar_t* name) const { return m_host->FindChildByName(name); }
    // Rests the pointer in the middle of a control rectangle.
    void RestOn(const RECT& rc) { RestAt(Host(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2); }
    static bool Visible(const SOUI::CSimpleWnd& wnd) { return wnd.IsWindowVisible() != FALSE; }
    // The text "txt_tip" of a tooltip window shows.
    static SOUI::SStringW ShownText(const SOUI::SHostWnd& tip) {
        const SOUI::SWindow* txt = tip.FindChildByName(L"txt_tip");
        return txt != nullptr ? txt->GetWindowText() : SOUI::SStringW(L"<no txt_tip>");
    }

    std::unique_ptr<SOUI::SDlgBaseWnd> m_host;
    SOUI::SMgrTooltip* m_manager = nullptr;
    SOUI::STooltipCmn* m_cmn = nullptr;
};

}  // namespace uikit_testing
