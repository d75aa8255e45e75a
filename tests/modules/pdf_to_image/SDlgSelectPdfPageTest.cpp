/*
 * Runs the page selection dialog with posted mouse and key messages and checks the range text,
 * page count and control states that result. Each test sets the dialog's selection, then starts it
 * modally with a hook that works the controls from inside the modal call. The helpers post input
 * and drain the queue before returning, so a check on the next line sees the effect. A hook that
 * returns an end code ends the run with it; one that returns nullopt leaves the ending to the
 * dialog's own handling, such as a click on OK. The last test goes through RunPageSelectionDialog
 * instead, which makes the dialog itself.
 */
#include "SDlgSelectPdfPage.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "RowPageSelection.h"
#include "MessagePump.h"
#include "SClipboard.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SRecordingClipboard.h"
#include "STextLayout.h"
#include "TestOutput.h"
#include "TestWindow.h"
#include "Utf.h"
#include "WidgetRegistration.h"

using SOUI::SDlgSelectPdfPage;
using SOUI::SHostDialog;
using SOUI::SStringW;

namespace {

using Inside = std::function<std::optional<INT_PTR>(SDlgSelectPdfPage&)>;

// The default selection, all pages, fitted to a file of the given length: for 5 pages it gives the
// range "1-" and a count of 5.
PdfPageSelection Fitted(int pages) {
    PdfPageSelection s;
    FitSelectionToPageCount(s, pages);
    return s;
}

// Holds what a dialog needs to open: the app, the loaded resources and an owner window. The modal
// hook and the shared selection are global, so the destructor clears both for the next test.
class SDlgSelectPdfPageTest : public ::testing::Test {
protected:
    SDlgSelectPdfPageTest() {
        SharedPageSelection::ResetForTesting();
        SOUI::RegisterWidgetFactories(m_kit.app());
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
    }
    ~SDlgSelectPdfPageTest() override {
        SHostDialog::SetModalHook(nullptr);
        SOUI::ReleaseGlobalUiResources(m_resources);
        SharedPageSelection::ResetForTesting();
    }

    // Runs the dialog modally with `inside` called from within DoModal. The hook keeps references
    // to `dlg` and `inside` and stays installed after this returns, so no other dialog may be
    // opened until the next Run replaces it or the destructor clears it.
    INT_PTR Run(SDlgSelectPdfPage& dlg, const Inside& inside) {
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) {
            // Click aims at the centre of a control's rectangle, so the layout has to be settled
            // before `inside` starts.
            dlg.UpdateLayout();
            return inside(dlg);
        });
        testing_support::LoopWatchdog watchdog;
        return dlg.DoModal(m_owner.Handle());
    }
    // Dispatches what is queued through the dialog's own loop filters, as its modal run would
    // (an edit ends editing from a filter when the user presses outside it).
    static void Pump(SDlgSelectPdfPage& d) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message that a filter claims must not be dispatched too, or it would be handled
            // twice.
            if (!d.GetMsgLoop()->PreTranslateMessage(&msg)) DispatchMessageW(&msg);
        }
    }
    static void Post(SDlgSelectPdfPage& d, UINT msg, WPARAM w, LPARAM l) { PostMessageW(d.GetHwnd(), msg, w, l); }
    // The name must exist in the layout, since the result of the lookup is used unchecked. The
    // control's rectangle is taken as client coordinates of the dialog, which is what the mouse
    // messages carry.
    static void Click(SDlgSelectPdfPage& d, const wchar_t* name) {
        const SOUI::CPoint pt = d.FindChildByName(name)->GetWindowRect().CenterPoint();
        Post(d, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        Post(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        Post(d, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        Pump(d);
    }
    // Each character as a key press followed by its character, as the input layer posts them.
    static void Type(SDlgSelectPdfPage& d, const std::wstring& text) {
        for (wchar_t c : text) {
            // Letters and digits have virtual-key codes equal to their uppercase characters, hence
            // the conversion; WM_CHAR keeps the character as typed.
            Post(d, WM_KEYDOWN, static_cast<WPARAM>(std::towupper(c)), 1);
            Post(d, WM_CHAR, c, 1);
        }
        Pump(d);
    }
    static void Key(SDlgSelectPdfPage& d, UINT vk) {
        Post(d, WM_KEYDOWN, vk, 1);
        Post(d, WM_KEYUP, vk, 1);
        Pump(d);
    }
    // Ctrl is held by messages alone: its key-down comes before A and its key-up after it. Without
    // the release, text typed next could be read as shortcuts.
    static void SelectAll(SDlgSelectPdfPage& d) {
        Post(d, WM_KEYDOWN, VK_CONTROL, 1);
        Post(d, WM_KEYDOWN, 'A', 1);
        Post(d, WM_KEYUP, 'A', 1);
        Post(d, WM_KEYUP, VK_CONTROL, 1);
        Pump(d);
    }
    // Types into an edit as a user would: click into it, replace its text, leave it.
    static void Enter(SDlgSelectPdfPage& d, const wchar_t* edit, const std::wstring& text) {
        Click(d, edit);
        SelectAll(d);
        Type(d, text);
        // The click on the label takes the focus from the edit. The tests of out-of-range counts
        // read the edit after this step, once the number has been corrected.
        Click(d, L"labelPdfPageCount");
    }
    static std::wstring Text(SDlgSelectPdfPage& d, const wchar_t* name) {
        return d.FindChildByName(name)->GetWindowText().c_str();
    }
    // The caret as an index between characters: 0 is before the first one, and 3 is the end of
    // "1,3".
    static int Caret(SDlgSelectPdfPage& d, const wchar_t* name) {
        return d.FindChildByName2<SOUI::SCtrlEditEx>(name)->GetTextModel().GetCaret();
    }

    // Members are destroyed in reverse order, so the app declared first outlives the resources and
    // the owner window.
    testing_support::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TestWindow m_owner;
};

TEST_F(SDlgSelectPdfPageTest, EachChoiceGivesItsRangeAndCount) {
    // All run on a 5-page file: odd is 1, 3, 5 and even is 2, 4. A custom span is written out, so
    // "1,3-4" becomes "1,3,4". Text that names no page of the file, be it 9-12 or a number too
    // long for an int, falls back to all pages.
    const struct {
        const char* name;
        const wchar_t* radio;
        const wchar_t* edit;  // typed into when set
        const wchar_t* typed;
        bool even;
        const wchar_t* range;
        int count;
    } kCases[] = {
        {"all", L"radioSelectAllPage", nullptr, nullptr, false, L"1-", 5},
        {"first 2", L"radioSelectFirstNPage", L"editSelectFirstNPage", L"2", false, L"1-2", 2},
        {"last 3", L"radioSelectLastNPage", L"editSelectLastNPage", L"3", false, L"-3-", 3},
        {"odd", L"radioSelectOddPage", nullptr, nullptr, false, L"odd", 3},
        {"even", L"radioSelectOddPage", nullptr, nullptr, true, L"even", 2},
        {"custom", L"radioCustomSelectPage", L"editCustomSelectPage", L"1,3-4", false, L"1,3,4", 3},
        {"custom outside the file", L"radioCustomSelectPage", L"editCustomSelectPage", L"9-12", false, L"1-", 5},
        {"custom past the int range", L"radioCustomSelectPage", L"editCustomSelectPage", L"12345678901234567890", false,
         L"1-", 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDlgSelectPdfPage dlg;
        dlg.selection = Fitted(5);
        const INT_PTR end = Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
            EXPECT_EQ(Text(d, L"labelPdfPageCount"), L"5");
            Click(d, c.radio);
            // The radio has to be clicked first, because a count edit is disabled until its own
            // choice is made.
            if (c.edit) Enter(d, c.edit, c.typed);
            // Odd and even share one radio button; index 1 in the combo box is even.
            if (c.even) d.FindChildByName2<SOUI::SComboBoxEx>(L"comboSelectOddPage")->SetCurSel(1);
            EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), std::to_wstring(c.count));
            Click(d, L"btnOk");
            return std::nullopt;
        });
        EXPECT_EQ(end, SDlgSelectPdfPage::kEndOk);
        EXPECT_EQ(dlg.selection.rangeText, c.range);
        EXPECT_EQ(dlg.selection.selectedCount, c.count);
        // The custom text comes back as typed even where the range fell back to all pages: "9-12"
        // is kept beside "1-".
        if (c.edit && std::wstring(c.radio) == L"radioCustomSelectPage") {
            EXPECT_EQ(dlg.selection.customText, c.typed);
        }
    }
}

TEST_F(SDlgSelectPdfPageTest, CountsLeftInTheEditsAreKeptInsideTheFile) {
    SDlgSelectPdfPage dlg;
    dlg.selection = Fitted(3);
    Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
        Click(d, L"radioSelectFirstNPage");
        EXPECT_FALSE(d.FindChildByName(L"editSelectFirstNPage")->IsDisabled(TRUE));
        EXPECT_TRUE(d.FindChildByName(L"editSelectLastNPage")->IsDisabled(TRUE));
        // On leaving the edit, 99 becomes 3, the length of the file, and 0 becomes 1, so a count
        // always names at least one page.
        Enter(d, L"editSelectFirstNPage", L"99");
        EXPECT_EQ(Text(d, L"editSelectFirstNPage"), L"3");
        EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), L"3");
        Enter(d, L"editSelectFirstNPage", L"0");
        EXPECT_EQ(Text(d, L"editSelectFirstNPage"), L"1");
        EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), L"1");
        // Digits only, at most four.
        Enter(d, L"editSelectFirstNPage", L"2x");
        EXPECT_EQ(Text(d, L"editSelectFirstNPage"), L"2");
        // Ends the run with the OK code without a click on the button; the selection must still
        // hold the last count entered.
        return SDlgSelectPdfPage::kEndOk;
    });
    EXPECT_EQ(dlg.selection.rangeText, L"1-2");
    EXPECT_EQ(dlg.selection.firstCount, 2);
}

// The count follows each keystroke; the box keeps the focus throughout.
TEST_F(SDlgSelectPdfPageTest, TheCountFollowsTheTypingWithoutLeavingTheBox) {
    // With ten pages none of these counts needs correcting. "1,3-6" is 1 plus 4 pages, and the
    // unfinished "2," already counts as 1.
    const struct {
        const wchar_t* radio;
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* count;
    } kCases[] = {
        {L"radioCustomSelectPage", L"editCustomSelectPage", L"1", L"1"},
        {L"radioCustomSelectPage", L"editCustomSelectPage", L"1,3-6", L"5"},
        {L"radioCustomSelectPage", L"editCustomSelectPage", L"2,", L"1"},
        {L"radioSelectFirstNPage", L"editSelectFirstNPage", L"4", L"4"},
        {L"radioSelectLastNPage", L"editSelectLastNPage", L"7", L"7"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.edit) + L" " + c.typed);
        SDlgSelectPdfPage dlg;
        dlg.selection = Fitted(10);
        Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
            Click(d, c.radio);
            Click(d, c.edit);
            // The count edits open with a number in them, so it is selected for the typing to
            // replace it rather than add to it.
            SelectAll(d);
            Type(d, c.typed);
            EXPECT_TRUE(d.FindChildByName(c.edit)->IsFocused());
            EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), c.count);
            return SDlgSelectPdfPage::kEndCancel;
        });
    }
}

TEST_F(SDlgSelectPdfPageTest, RefusedKeystrokesPutBackTheTextAndTheCaret) {
    SDlgSelectPdfPage dlg;
    dlg.selection = Fitted(10);
    Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
        Click(d, L"radioCustomSelectPage");
        Click(d, L"editCustomSelectPage");
        Type(d, L"1,3");
        // The last one is the full-width comma, which is not accepted in place of the plain one.
        for (const wchar_t* refused : {L"a", L" ", L"\uFF0C"}) {
            Type(d, refused);
            EXPECT_EQ(Text(d, L"editCustomSelectPage"), L"1,3");
            EXPECT_EQ(Caret(d, L"editCustomSelectPage"), 3);
        }
        // The user puts the caret between "," and "3".
        d.FindChildByName2<SOUI::SCtrlEditEx>(L"editCustomSelectPage")->SetSel(2, 2);
        Type(d, L"x");
        EXPECT_EQ(Text(d, L"editCustomSelectPage"), L"1,3");
        EXPECT_EQ(Caret(d, L"editCustomSelectPage"), 2);
        // An accepted character goes in at the caret, between "," and "3". The result "1,-3" is no
        // finished range, so what is refused depends on the character and not on whether the text
        // makes sense yet.
        Type(d, L"-");
        EXPECT_EQ(Text(d, L"editCustomSelectPage"), L"1,-3");
        return SDlgSelectPdfPage::kEndCancel;
    });
}

TEST_F(SDlgSelectPdfPageTest, AnItemOfAnyLengthPastedIntoTheCustomBoxIsRead) {
    const auto clipboard = std::make_shared<SOUI::SRecordingClipboard>();
    // The clipboard is installed for the whole process, so the end of the test has to take it out
    // again.
    SOUI::SClipboard::Install(clipboard);
    // Both pasted texts are 100001 characters long. Leading zeros do not change the value, so the
    // first is page 3; the second is a number far past any integer type and, naming no page of the
    // ten, selects them all.
    const std::wstring zeros(100000, L'0');
    const struct {
        const char* what;
        std::wstring pasted;
        const wchar_t* range;
        int count;
    } kCases[] = {
        {"one page behind many zeros", zeros + L"3", L"3", 1},
        {"a number past the file", L"1" + zeros, L"1-", 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        clipboard->SetText(SStringW(c.pasted));
        SDlgSelectPdfPage dlg;
        dlg.selection = Fitted(10);
        Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
            Click(d, L"radioCustomSelectPage");
            Click(d, L"editCustomSelectPage");
            Post(d, WM_KEYDOWN, VK_CONTROL, 1);
            Post(d, WM_KEYDOWN, 'V', 1);
            Post(d, WM_KEYUP, 'V', 1);
            Post(d, WM_KEYUP, VK_CONTROL, 1);
            Pump(d);
            EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), std::to_wstring(c.count));
            // A click in the long text puts the caret there.
            Click(d, L"editCustomSelectPage");
            // The click falls on the middle of the box, so the caret has to land before the end of
            // the text.
            EXPECT_LT(Caret(d, L"editCustomSelectPage"), static_cast<int>(c.pasted.size()));
            Click(d, L"btnOk");
            return std::nullopt;
        });
        EXPECT_EQ(dlg.selection.customText, c.pasted);
        EXPECT_EQ(dlg.selection.rangeText, c.range);
        EXPECT_EQ(dlg.selection.selectedCount, c.count);
    }
    SOUI::SClipboard::Install(nullptr);
}

TEST_F(SDlgSelectPdfPageTest, EveryWayOutButOkCancelsAndTheApplyToAllBoxActsAtOnce) {
    const struct {
        const char* name;
        std::function<void(SDlgSelectPdfPage&)> leave;
    } kWays[] = {
        {"cancel", [](SDlgSelectPdfPage& d) { Click(d, L"btnCancel"); }},
        {"close", [](SDlgSelectPdfPage& d) { Click(d, L"btn_close"); }},
        {"escape", [](SDlgSelectPdfPage& d) { Key(d, VK_ESCAPE); }},
        {"window close", [](SDlgSelectPdfPage& d) { d.PostMessage(WM_CLOSE, 0, 0); }},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        // The click below toggles the box, which opens showing the flag, so a flag left on by the
        // previous way out would be switched off here.
        SharedPageSelection::ResetForTesting();
        SDlgSelectPdfPage dlg;
        dlg.selection = Fitted(5);
        const INT_PTR end = Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
            Click(d, L"checkApplayToAll");
            EXPECT_TRUE(ApplyPageSelectionToAll());
            // The clicks and the key have been handled by the time this returns. WM_CLOSE is just
            // posted, so it waits for the modal loop that goes on after nullopt.
            way.leave(d);
            return std::nullopt;
        });
        EXPECT_EQ(end, SDlgSelectPdfPage::kEndCancel);
        // Cancelling drops the selection but not the tick, which took effect when it was clicked.
        EXPECT_TRUE(ApplyPageSelectionToAll());
    }
}

TEST_F(SDlgSelectPdfPageTest, OpensOnTheCallersSelectionAndLooksRight) {
    PdfPageSelection odd = Fitted(7);
    odd.selectAll = false;
    odd.selectOddEven = true;
    odd.oddPages = false;
    // Belongs to a choice that is not active; the edit must show it all the same, though disabled.
    odd.firstCount = 4;
    odd.rangeText = L"even";
    FitSelectionToPageCount(odd, 7);
    ApplyPageSelectionToAll() = true;
    SDlgSelectPdfPage dlg;
    dlg.selection = odd;
    bool saved = false;
    Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
        // The even pages of 7 are 2, 4 and 6.
        EXPECT_EQ(Text(d, L"labelSelectedPdfPageCount"), L"3");
        EXPECT_EQ(Text(d, L"editSelectFirstNPage"), L"4");
        EXPECT_EQ(Text(d, L"editSelectLastNPage"), L"1");
        EXPECT_TRUE(d.FindChildByName(L"radioSelectOddPage")->IsChecked());
        EXPECT_TRUE(d.FindChildByName(L"checkApplayToAll")->IsChecked());
        EXPECT_TRUE(d.FindChildByName(L"editSelectFirstNPage")->IsDisabled(TRUE));
        EXPECT_FALSE(d.FindChildByName(L"comboSelectOddPage")->IsDisabled(TRUE));
        // The picture is for a person to look at; the test checks that it was saved, not what it
        // shows.
        saved = d.SaveToPng(testing_support::TestOutputPath("SDlgSelectPdfPage.png").wstring());
        return SDlgSelectPdfPage::kEndOk;
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(dlg.selection.rangeText, L"even");
}

// The example under the custom box, laid out as the dialog draws it: every page or span it
// names stays on one line.
TEST_F(SDlgSelectPdfPageTest, TheRangeExampleNeverBreaksInsideAPageSpan) {
    SDlgSelectPdfPage dlg;
    Run(dlg, [&](SDlgSelectPdfPage& d) -> std::optional<INT_PTR> {
        SOUI::SWindow* example = d.FindChildByName(L"labelRangeExample");
        EXPECT_NE(example, nullptr);
        // ASSERT_NE cannot be used here, as it returns no value and the lambda must return one.
        if (example == nullptr) return SDlgSelectPdfPage::kEndCancel;
        // Uses the label's own text, font size and width, so the lines break where they do in the
        // dialog.
        const SOUI::STextLayout layout(m_kit.app().GetTextMeasurer(), example->GetWindowText(), example->GetFontPx(),
                                       example->GetClientRect().Width());
        std::wstring shown;
        // Each line gets a newline after it, so a span split over two lines has one in its middle
        // and the search below misses it.
        for (const SStringW& line : layout.GetLines()) shown += line.str() + L"\n";
        for (const wchar_t* span : {L"1,3,5-7", L"第1页", L"第3页", L"第5-7页", L"文本框无内容时"}) {
            EXPECT_NE(shown.find(span), std::wstring::npos) << win32::EncodeUtf8(shown);
        }
        return SDlgSelectPdfPage::kEndCancel;
    });
}

TEST_F(SDlgSelectPdfPageTest, TheRowsDialogRunsOverTheModalStackAndHandsBackTheChoice) {
    // Set directly rather than through Run, since the dialog is made inside RunPageSelectionDialog
    // and the test reaches it only as the hook's host. The layout name is checked because the cast
    // below relies on the host being this dialog.
    SHostDialog::SetModalHook([](SHostDialog* host, const SStringW& layout) -> std::optional<INT_PTR> {
        EXPECT_EQ(layout, SStringW(SDlgSelectPdfPage::kLayout));
        auto& d = *static_cast<SDlgSelectPdfPage*>(host);
        d.UpdateLayout();
        Click(d, L"radioSelectOddPage");
        Click(d, L"btnOk");
        return std::nullopt;
    });
    PdfPageSelection selection = Fitted(5);
    testing_support::LoopWatchdog watchdog;
    // The selection goes in as all five pages and is changed in place to the odd ones: 1, 3 and 5.
    EXPECT_EQ(RunPageSelectionDialog(selection), SDlgSelectPdfPage::kEndOk);
    EXPECT_EQ(selection.rangeText, L"odd");
    EXPECT_EQ(selection.selectedCount, 3);
}

}  // namespace
