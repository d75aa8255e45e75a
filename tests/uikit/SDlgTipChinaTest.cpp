/*
 * Drives the modal message box through real DoModal loops and checks its end codes, its layout and
 * the paragraphs it builds. Each test makes a dialog, adds texts and passes it to the fixture's
 * Run, which installs a modal hook, so the test's lambda runs while the box is open. The lambda
 * either returns an end code or returns nothing and leaves posted input or the dialog itself to
 * end the loop. The hook and the DPI queries are process-wide state, so the fixture clears both
 * when a test is over.
 */
#include "SDlgTipChina.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DpiQueries.h"
#include "FakeDpiQueries.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SButton.h"
#include "SEdit.h"
#include "SRenderTarget.h"
#include "SScrollView.h"
#include "TestWindow.h"

using SOUI::CRect;
using SOUI::CSize;
using SOUI::SDlgTipChina;
using SOUI::SHostDialog;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The fixed measurer at the layout's 14 px: a narrow character is 7 px, a line 18 px.
// "abcdef " is 49 px: 25 of them make a 1218 px paragraph, 16 fit a line of 800.
std::wstring Words(int n) {
    // The blanks stand between words only, so n words are 49n - 7 px wide: 16 make 777 and fit a
    // column of 800, while 17 make 826 and do not.
    std::wstring text;
    for (int i = 0; i < n; ++i) text += i == 0 ? L"abcdef" : L" abcdef";
    return text;
}

using Inside = std::function<std::optional<INT_PTR>(SDlgTipChina&)>;

// Members are built in declaration order, so the application in m_kit exists before the resources
// are loaded in the constructor body and before the owner window is made. They go in reverse,
// after the destructor body has released the resources. Keep m_kit first.
class SDlgTipChinaTest : public ::testing::Test {
protected:
    SDlgTipChinaTest() { SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default"); }
    ~SDlgTipChinaTest() override {
        // The hook left by the last Run holds references to that call's dialog and lambda, which
        // are dead by now. Clearing it here keeps a later modal dialog from calling into them.
        SHostDialog::SetModalHook(nullptr);
        SetDpiQueriesForTesting(nullptr);
        SOUI::ReleaseGlobalUiResources(m_resources);
    }

    // Runs `dlg` over the owner window; `inside` runs once it is shown, laid out, and gives the
    // end code (none: the posted input or the dialog itself ends it).
    INT_PTR Run(SDlgTipChina& dlg, const Inside& inside) {
        // Captures by reference are enough because DoModal returns before dlg and inside go out of
        // scope. An empty result lets the loop go on, so the messages the lambda posted are
        // handled next; a value ends the box with that code.
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) {
            dlg.UpdateLayout();
            return inside(dlg);
        });
        // Declared before DoModal so that it lives for as long as the modal loop runs.
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(m_owner.Handle());
    }
    static void Post(SDlgTipChina& d, UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        PostMessageW(d.GetHwnd(), msg, wParam, lParam);
    }
    // Posts a move, a press and a release at the middle of the named child, so the click goes
    // through the dialog's own hit testing. The messages are queued, not sent: they take effect in
    // the modal loop after the hook has returned. The child must exist, since its pointer is used
    // unchecked.
    static void ClickOn(SDlgTipChina& d, const wchar_t* name) {
        const SOUI::CPoint pt = d.FindChildByName(name)->GetWindowRect().CenterPoint();
        Post(d, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        Post(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        Post(d, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
    // The native rectangle is in screen coordinates, unlike those of the child windows, so only
    // its size is handed out.
    static CSize WindowSize(const SDlgTipChina& d) {
        RECT rc{};
        d.GetWindowRect(&rc);
        return CSize(rc.right - rc.left, rc.bottom - rc.top);
    }
    // Children are numbered from 1, hence the loop from 1 up to and including the count. The
    // returned vector is numbered from 0 as usual.
    static std::vector<SWindow*> Paragraphs(const SDlgTipChina& d) {
        std::vector<SWindow*> out;
        const SWindow* tip = d.FindChildByName(L"wnd_tip");
        for (int i = 1; i <= tip->GetChildrenCount(); ++i) out.push_back(tip->GetChild(i));
        return out;
    }
    static bool Shown(const SDlgTipChina& d, const wchar_t* name) { return d.FindChildByName(name)->IsVisible() != FALSE; }

    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TestWindow m_owner;
};

}  // namespace

// Each way out has its own row, run on a fresh dialog. Closing the window gives 2 like the cancel
// button, whereas the close button and Esc give 8, so callers can't treat the two kinds of closing
// as one.
TEST_F(SDlgTipChinaTest, EndCodesComeFromTheButtonsTheKeysAndTheWindow) {
    const struct {
        const char* what;
        Inside act;
        INT_PTR want;
    } kCases[] = {
        {"OK button", [](SDlgTipChina& d) { ClickOn(d, L"btn_ok"); return std::nullopt; }, 1},
        {"cancel button", [](SDlgTipChina& d) { ClickOn(d, L"btn_no"); return std::nullopt; }, 2},
        {"close button", [](SDlgTipChina& d) { ClickOn(d, L"btn_close"); return std::nullopt; }, 8},
        {"Enter", [](SDlgTipChina& d) { Post(d, WM_KEYDOWN, VK_RETURN); return std::nullopt; }, 1},
        {"the key n", [](SDlgTipChina& d) { Post(d, WM_KEYDOWN, 'N'); return std::nullopt; }, 2},
        {"Esc", [](SDlgTipChina& d) { Post(d, WM_KEYDOWN, VK_ESCAPE); return std::nullopt; }, 8},
        {"closing", [](SDlgTipChina& d) { Post(d, WM_CLOSE, 0); return std::nullopt; }, 2},
        {"destroyed",
         [](SDlgTipChina& d) {
             // The window goes away inside the hook, before any input is handled. DoModal must
             // still return, and with 8 instead of an end code of its buttons.
             d.DestroyWindow();
             return std::nullopt;
         },
         8},
        {"recalled",
         [](SDlgTipChina& d) {
             // A recall has a code of its own, 100, which keeps it apart from the 1, 2 and 8 of
             // the other rows.
             d.Recall();
             return std::nullopt;
         },
         100},
        {"Enter with a paragraph focused",
         [](SDlgTipChina& d) {
             // The middle of the text column lies on its single paragraph, so the click focuses
             // that edit. Messages keep their posting order, so Enter arrives with the focus there
             // and must still act as OK instead of being swallowed by the edit.
             ClickOn(d, L"wnd_tip");
             Post(d, WM_KEYDOWN, VK_RETURN);
             return std::nullopt;
         },
         1},
        {"a command from id 2",
         [](SDlgTipChina& d) {
             SWindow* title = d.FindChildByName(L"title_name");
             // The title is no button, yet with id 2 its command ends the box like cancel: the id
             // decides, not the kind of window that sent it.
             title->SetID(2);
             title->FireCommand();
             return std::nullopt;
         },
         2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SDlgTipChina dlg(L"提示", L"确定", L"取消");
        dlg.AddText(L"是否关闭客户端?");
        EXPECT_EQ(Run(dlg, c.act), c.want);
        // Checked for every row, the destroyed and recalled boxes included: no window is left, and
        // the owner, which a modal box disables, takes input again.
        EXPECT_FALSE(dlg.IsWindow());
        EXPECT_TRUE(IsWindowEnabled(m_owner.Handle()));
    }
}

// Where a row has two keys, the first must be ignored and the second ends the box. The code tells
// which one acted: with only OK shown, n followed by Esc gives 8, while a working n would have
// given 2.
TEST_F(SDlgTipChinaTest, ButtonsShowForTheirTextsOnly) {
    const struct {
        const char* what;
        const wchar_t* ok;
        const wchar_t* cancel;
        std::vector<std::pair<UINT, WPARAM>> keys;
        INT_PTR want;
    } kCases[] = {
        {"only OK: Enter", L"确认", L"", {{WM_KEYDOWN, VK_RETURN}}, 1},
        {"only OK: n does nothing, Esc", L"确认", L"", {{WM_KEYDOWN, 'N'}, {WM_KEYDOWN, VK_ESCAPE}}, 8},
        {"none: Enter does nothing, Esc", L"", L"", {{WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}}, 8},
        {"only cancel: Enter does nothing, n", L"", L"取消", {{WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, 'N'}}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SDlgTipChina dlg(L"提示", L"正在执行转换操作中！", L"", L"", c.ok, c.cancel);
        const INT_PTR code = Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
            // The first character is zero for an empty string, so this expects a button to be
            // visible exactly when its text is not empty.
            EXPECT_EQ(Shown(d, L"btn_ok"), *c.ok != 0);
            EXPECT_EQ(Shown(d, L"btn_no"), *c.cancel != 0);
            EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetWindowText(), c.ok);
            EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetToolTipText(), c.ok);
            for (const auto& k : c.keys) Post(d, k.first, k.second);
            return std::nullopt;
        });
        EXPECT_EQ(code, c.want);
    }
}

// A limited row has a text wider than 800 layout units, which fixes the column and lets the dialog
// grow around it. The other rows have a short text, where the body's least width decides and the
// column gets the rest, such as 320 - 60 = 260 at 96 DPI.
TEST_F(SDlgTipChinaTest, TheTextColumnIsLimitedAndTheBodyWidenedAtEachScale) {
    const struct {
        UINT dpi;
        int words;
        int tipWidth;  // the text column
        int dlgWidth;
        bool limited;
    } kCases[] = {
        // 7 + 30 + 800 + 30 + 7
        {96, 25, 800, 874, true},
        // 800 layout units at 150 percent; padding 11, margins 45
        {144, 25, 1200, 1312, true},
        // 203 px natural: the body takes 320 (480) units, the column what the margins leave
        {96, 0, 320 - 60, 7 + 320 + 7, false},
        {144, 0, 480 - 90, 11 + 480 + 11, false},
    };
    for (const auto& c : kCases) {
        // Packs both inputs into one number for the failure trace: 96 DPI with 25 words reads
        // 9625.
        SCOPED_TRACE(c.dpi * 100 + c.words);
        // Set before the dialog is made, so that it is created and laid out at this row's scale
        // from the start.
        SetDpiQueriesForTesting(std::make_unique<uikit_testing::FakeDpiQueries>(c.dpi));
        SDlgTipChina dlg(L"提示", L"确定", L"");
        // Zero words stands for one unbroken run of 29 characters, 29 * 7 = 203 px at 96 DPI,
        // which stays below the 260 px column and so needs no limit.
        dlg.AddText(c.words > 0 ? Words(c.words) : std::wstring(29, L'a'));
        Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
            EXPECT_TRUE(d.IsInitialised());
            const auto* tip = d.FindChildByName2<SOUI::SScrollView>(L"wnd_tip");
            EXPECT_EQ(tip->GetWindowRect().Width(), c.tipWidth);
            EXPECT_EQ(WindowSize(d).cx, c.dlgWidth);
            SStringW size;
            // The column carries a size attribute only when its width had to be limited; in the
            // short rows the lookup must fail.
            EXPECT_EQ(tip->GetAttribute(L"size", &size), c.limited);
            const std::vector<SWindow*> lines = Paragraphs(d);
            EXPECT_EQ(lines.size(), 1u);
            const CRect line = lines.front()->GetWindowRect();
            EXPECT_LE(line.Width(), c.tipWidth);
            // The long paragraph wraps inside the column onto two lines; no scroll bar.
            const int lineHeight = c.dpi == 96 ? 18 : 26;
            // The 25 words break after the 16th, leaving 9 for the second line: 2 * 18 = 36 px at
            // 96 DPI. A line at 150 percent is 26 px, not 18 * 1.5 = 27, so the height can't be
            // had by scaling the smaller one.
            EXPECT_EQ(line.Height(), c.limited ? 2 * lineHeight : lineHeight);
            EXPECT_EQ(tip->GetWindowRect().Height(), line.Height());
            EXPECT_FALSE(tip->HasScrollBar(TRUE));
            // The background fills the frozen window inside the shadow padding.
            const int pad = c.dpi == 96 ? 7 : 11;
            EXPECT_EQ(d.FindChildByName(L"wnd_bkgnd")->GetWindowRect().Width(), c.dlgWidth - 2 * pad);
            EXPECT_EQ(d.GetLayoutSize(d.GetScale()).cx, c.dlgWidth);
            return 1;
        });
    }
}

// Five texts go in and three paragraphs come out, because the empty ones are dropped without
// leaving a gap in the order.
TEST_F(SDlgTipChinaTest, ParagraphsBecomeReadOnlyEditsInOrderWithTheirTextAsTip) {
    SDlgTipChina dlg(L"标题", L"确定", L"取消");
    dlg.AddText(L"第一段").AddText(L"").AddText(L"second").AddText(L"").AddText(L"第三段");
    Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
        const std::vector<SWindow*> lines = Paragraphs(d);
        const std::vector<std::wstring> want = {L"第一段", L"second", L"第三段"};
        EXPECT_EQ(lines.size(), want.size());
        int top = 0;
        for (size_t i = 0; i < lines.size() && i < want.size(); ++i) {
            SCOPED_TRACE(i);
            auto* edit = SOUI::sobj_cast<SOUI::SEdit>(lines[i]);
            EXPECT_NE(edit, nullptr);
            // The checks in these lambdas can't be ASSERT macros, which need a function returning
            // void. A failed cast therefore has to be skipped by hand before the pointer is used.
            if (edit == nullptr) continue;
            EXPECT_EQ(edit->GetWindowText(), want[i]);
            EXPECT_EQ(edit->GetToolTipText(), want[i]);
            EXPECT_TRUE(edit->IsReadOnly());
            EXPECT_TRUE(edit->IsWrapping());
            EXPECT_EQ(edit->GetFontPx(), 14);
            EXPECT_GE(edit->GetWindowRect().top, top);  // one below the other
            top = edit->GetWindowRect().bottom;
        }
        EXPECT_EQ(d.FindChildByName(L"title_name")->GetWindowText(), L"标题");
        EXPECT_EQ(d.GetTitle(), L"标题");
        // The search goes by title alone and yields the first match, so no other top-level window
        // may bear this title while the test runs.
        EXPECT_EQ(FindWindowW(nullptr, L"标题"), d.GetHwnd());  // the native title too
        // Updating an open box adds the paragraphs once more.
        d.UpdateContent();
        EXPECT_EQ(Paragraphs(d).size(), 6u);
        return 1;
    });
}

// Having no text at all and having only empty texts must end alike, in one placeholder paragraph
// of 28 blanks, so that the column is never without a child.
TEST_F(SDlgTipChinaTest, ABoxWithoutTextShowsOneBlankParagraph) {
    for (const bool emptyTexts : {false, true}) {
        SCOPED_TRACE(emptyTexts);
        SDlgTipChina dlg(L"提示", L"确定", L"");
        if (emptyTexts) dlg.AddText(L"").AddText(L"");
        Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
            const std::vector<SWindow*> lines = Paragraphs(d);
            EXPECT_EQ(lines.size(), 1u);
            if (!lines.empty()) {
                EXPECT_EQ(lines.front()->GetWindowText(), std::wstring(28, L' '));
            }
            return 1;
        });
    }
}

TEST_F(SDlgTipChinaTest, CentredTextCentresEachParagraphInTheColumn) {
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.SetCenterText(true);
    // The long text is 60 * 7 = 420 px and sets the column's width; the short one is 14 px and
    // should have 203 px free on both sides.
    dlg.AddText(std::wstring(60, L'a')).AddText(L"bb");
    Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
        const CRect column = d.FindChildByName(L"wnd_tip")->GetWindowRect();
        for (SWindow* line : Paragraphs(d)) {
            SCOPED_TRACE(line->GetWindowText().c_str());
            EXPECT_NE(line->GetTextFormat() & SOUI::DT_CENTER, 0u);
            const CRect rc = line->GetWindowRect();
            // Compares the free space left and right of the paragraph. One pixel of difference is
            // allowed, as an odd remainder can't be halved evenly.
            EXPECT_LE(std::abs((rc.left - column.left) - (column.right - rc.right)), 1);
        }
        EXPECT_EQ(Paragraphs(d).back()->GetWindowRect().Width(), 14);  // "bb", centred, not stretched
        return 1;
    });
}

// The 420 px text is already wide enough to exceed the body's least width, so the column is 420
// with and without the icon. Only its left edge moves, by the 24 px icon and a 12 px gap, and both
// must vanish together.
TEST_F(SDlgTipChinaTest, TheIconTakesRoomOnlyWhenThereIsOne) {
    for (const wchar_t* icon : {L"gs_icon_tip_warning", L""}) {
        SCOPED_TRACE(icon);
        SDlgTipChina dlg(L"提示", std::wstring(60, L'a'), L"", icon, L"确定", L"");
        Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
            const CRect img = d.FindChildByName(L"img_tip")->GetWindowRect();
            const CRect content = d.FindChildByName(L"wnd_content")->GetWindowRect();
            const CRect column = d.FindChildByName(L"wnd_tip")->GetWindowRect();
            EXPECT_EQ(img.Width(), *icon != 0 ? 24 : 0);
            EXPECT_EQ(column.left - content.left, *icon != 0 ? 24 + 12 : 0);
            EXPECT_EQ(column.Width(), 420);
            return 1;
        });
    }
}

TEST_F(SDlgTipChinaTest, StaticParagraphsWhenEditsAreOff) {
    SDlgTipChina dlg(L"提示", L"确定", L"");
    // Chosen before the box opens, since the paragraphs are built by the time the lambda looks at
    // them.
    dlg.SetUseEditControls(false);
    dlg.AddText(L"abc");
    Run(dlg, [&](SDlgTipChina& d) -> std::optional<INT_PTR> {
        const std::vector<SWindow*> lines = Paragraphs(d);
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty()) {
            EXPECT_FALSE(lines.front()->IsClass(L"edit"));
            EXPECT_EQ(lines.front()->GetWindowText(), L"abc");
        }
        return 1;
    });
}
