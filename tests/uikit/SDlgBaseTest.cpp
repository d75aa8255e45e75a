#include "SDlgBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountingTipFactory.h"
#include "DpiQueries.h"
#include "FakeDpiQueries.h"
#include "KitTestApp.h"
#include "RecordingPartHandler.h"
#include "ProgramUiFixture.h"
#include "SCtrlPart.h"
#include "SMgrTooltip.h"

using SOUI::SCtrlPart;
using SOUI::SDlgBase;
using SOUI::SHostDialog;
using SOUI::SStringW;
using uikit_testing::RecordingPartHandler;

namespace {

using Log = std::vector<std::wstring>;

constexpr char kLayout[] = R"(<SOUI title="dlg" size="400,200">
  <themeStyle>
    <style theme="default"><class name="cls_tip_txt" colorText="#123456FF"/></style>
    <style theme="panda"><class name="cls_tip_txt" colorText="#654321FF"/></style>
  </themeStyle>
  <root>
    <part name="part1"/>
    <part name="part2"/>
    <text name="tip" class="cls_tip_txt"/>
  </root>
</SOUI>)";

class SDlgBaseTest : public ::testing::Test {
protected:
    void SetUp() override { m_kit.AddXml("layout", "test_dlg", kLayout); }
    void TearDown() override {
        SHostDialog::SetModalHook(nullptr);
        SetDpiQueriesForTesting(nullptr);
    }

    // Runs `dlg` modally; `inside` runs once it is shown and gives the end code (none: the
    // dialog must have ended itself).
    INT_PTR Run(SDlgBase& dlg, std::function<std::optional<INT_PTR>(SDlgBase&)> inside) {
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) { return inside(dlg); });
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(nullptr);
    }

    void AttachParts(SDlgBase& host) {
        uikit_testing::AttachRecordingParts(host, {L"part1", L"part2"}, &m_log, &m_handlers);
    }

    uikit_testing::KitTestApp m_kit;
    Log m_log;
    std::vector<std::unique_ptr<RecordingPartHandler>> m_handlers;
};

}  // namespace

TEST_F(SDlgBaseTest, TheModalLoopIsTheDialogsOwnOnlyWhileItRuns) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    EXPECT_EQ(dlg.GetMsgLoop(), m_kit.App().GetMsgLoop());
    SOUI::SMessageLoop* inside = nullptr;
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        inside = d.GetMsgLoop();
        EXPECT_TRUE(d.IsInModalRun());
        return 1;
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(inside, nullptr);
    EXPECT_NE(inside, m_kit.App().GetMsgLoop());
    EXPECT_FALSE(dlg.IsInModalRun());
    EXPECT_EQ(dlg.GetMsgLoop(), m_kit.App().GetMsgLoop());
}

TEST_F(SDlgBaseTest, ThemeClassesApplyAndLeaveWithTheDialog) {
    {
        SDlgBase dlg(L"LAYOUT:test_dlg");
        SStringW color;
        Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
            EXPECT_TRUE(d.FindChildByName(L"tip")->GetAttribute(L"colorText", &color));
            return 2;
        });
        EXPECT_EQ(color, L"#123456FF");
    }
    EXPECT_EQ(m_kit.App().GetStylePoolMgr().GetCount(), 0);
}

TEST_F(SDlgBaseTest, RecallEndsTheDialogWith100) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    HWND during = nullptr;
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        during = d.GetHwnd();
        EXPECT_EQ(d.Recall(), 100);
        return std::nullopt;
    });
    EXPECT_EQ(code, 100);
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(dlg.GetHwnd(), nullptr);  // destroyed after the run
}

TEST_F(SDlgBaseTest, MessagesFanOutToThePartsAndAnswerZero) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        AttachParts(d);
        m_handlers[0]->handled = {WM_USER + 7};
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_COMMAND, 14, 0), 0);
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_USER + 7, 0, 0), 0);
        // Without a mask the mask-follow tick is an ordinary timer for the parts.
        SendMessageW(d.GetHwnd(), WM_TIMER, SDlgBase::kMaskFollowTimerId, 0);
        return 1;
    });
    EXPECT_EQ(m_log, (Log{L"part1:command 0 14 0", L"part2:command 0 14 0", L"part1:message 1031",
                          L"part1:timer 2022072717", L"part2:timer 2022072717"}));
}

TEST_F(SDlgBaseTest, TheKitDialogsMapStillRuns) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    const INT_PTR code = Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        SendMessageW(d.GetHwnd(), WM_CLOSE, 0, 0);
        return std::nullopt;
    });
    EXPECT_EQ(code, 2);
}

TEST_F(SDlgBaseTest, InitialisationStartsTheMaskFollowTimerAndScales) {
    SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(144));
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        EXPECT_TRUE(d.KillTimer(SDlgBase::kMaskFollowTimerId));  // it was running
        EXPECT_EQ(d.GetScale(), 150);
        RECT rc{};
        d.GetWindowRect(&rc);
        EXPECT_EQ(rc.right - rc.left, 600);
        EXPECT_EQ(rc.bottom - rc.top, 300);
        return 1;
    });
}

TEST_F(SDlgBaseTest, DisplayChangeIsAnsweredByTheBase) {
    SDlgBase dlg(L"LAYOUT:test_dlg");
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        AttachParts(d);
        EXPECT_EQ(SendMessageW(d.GetHwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600)), 0);
        return 1;
    });
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SDlgBaseTest, DuringTheModalRunTheTooltipManagerFiltersTheDialogsOwnLoopOnly) {
    auto factory = std::make_shared<uikit_testing::CountingTipFactory>();
    m_kit.App().SetToolTipFactory(factory);
    SOUI::SMessageLoop* mainLoop = m_kit.App().GetMsgLoop();
    SDlgBase dlg(L"LAYOUT:test_dlg");
    SOUI::IToolTip* manager = nullptr;
    SOUI::SMessageLoop* modalLoop = nullptr;
    Run(dlg, [&](SDlgBase& d) -> std::optional<INT_PTR> {
        manager = d.GetToolTip();
        modalLoop = d.GetMsgLoop();
        EXPECT_NE(dynamic_cast<SOUI::SMgrTooltip*>(manager), nullptr);
        EXPECT_TRUE(uikit_testing::IsFilterOf(modalLoop, manager));
        EXPECT_FALSE(uikit_testing::IsFilterOf(mainLoop, manager));
        EXPECT_EQ(factory->destroyed, 1);  // the kit's own tooltip of the dialog
        return 1;
    });
    ASSERT_NE(modalLoop, nullptr);
    EXPECT_FALSE(modalLoop->RemoveMessageFilter(manager));  // compared only: the manager is gone
    EXPECT_FALSE(mainLoop->RemoveMessageFilter(manager));
    EXPECT_EQ(factory->destroyed, factory->created);
}
