/*
 * Drives the edit the way a user would, through mouse, key and character messages posted to a real
 * host window, and then compares text, selection, notices and rendered pixels with worked-out
 * values. Two fixtures each build a host from a layout string and swap in a recording clipboard;
 * one holds a read-only edit, the other four edits whose change and focus notices are collected.
 * Their helpers turn text offsets into points or post key sequences, and the tests read the result
 * from the edit and its text model. The sizing and translation tests need no host and work on a
 * bare window with children made from XML. Expected positions all rest on text of 6 px a character
 * and 15 px a line.
 */
#include "SRichEdit.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "CountingTextMeasurer.h"
#include "KeyOps.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SClipboard.h"
#include "SEvents.h"
#include "SHostWnd.h"
#include "SOffscreenPresenter.h"
#include "SRecordingClipboard.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// 12 px text: 6 px a character, 15 px a line. The edit's client starts at (10, 10) and is
// 200 px wide: "alpha beta gamma delta epsilon" [0, 30) over "zeta eta theta" [31, 45).
const char kRichEditLayout[] =
    "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'>"
    "<richedit name='re' pos='10,10' size='200,100' multiLines='1' readOnly='1' font='size:12'/>"
    "<button name='other' pos='10,150' size='40,20'/>"
    "</root></SOUI>";
const wchar_t kText[] = L"alpha beta gamma delta epsilon zeta eta theta";

using paint_test::kWhite;

// The recording clipboard is installed for the whole process, so the destructor takes it out
// again; otherwise it would stay in place for the tests that run next.
class SRichEditTest : public ::testing::Test {
protected:
    // The layout has to be written before Create(), which loads it by the name given to the host.
    // The final pump lets pending layout work finish, so that the tests can ask for character
    // positions straight away.
    SRichEditTest() {
        SClipboard::Install(clipboard);
        kit.WriteRes("layout", "edit.xml", kRichEditLayout);
        EXPECT_NE(host.Create(), nullptr);
        edit = host.FindChildByName2<SRichEdit>(L"re");
        edit->SetWindowText(kText);
        win32::PumpPending();
    }
    ~SRichEditTest() override { SClipboard::Install(nullptr); }

    // A point just right of the boundary before `offset`, half-way down its line.
    CPoint At(int offset) const {
        // One pixel right of a boundary is still in the left half of a 6 px character, so a hit
        // test rounds back to the same offset. For offset 11 the boundary is at 10 + 11 * 6 = 76,
        // and the point is (77, 17).
        const CPoint pt = edit->PosFromChar(offset);
        return CPoint(pt.x + 1, pt.y + 7);
    }
    void Mouse(UINT msg, const CPoint& pt, WPARAM keys = 0) { KitTestApp::PostMouse(host, msg, pt.x, pt.y, keys); }
    // The stop half-way makes the selection grow in two steps, as in a real drag. With equal
    // offsets every message lands on one point, which makes the call a plain click that leaves an
    // empty selection there.
    void Drag(int from, int to) {
        Mouse(WM_LBUTTONDOWN, At(from), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, At((from + to) / 2), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, At(to), MK_LBUTTON);
        Mouse(WM_LBUTTONUP, At(to));
    }
    void Keys(const std::vector<std::pair<UINT, WPARAM>>& keys) {
        for (const auto& k : keys) PostMessageW(host, k.first, k.second, 1);
        win32::PumpPending();
    }
    // Ctrl is sent as key messages of its own around the key, so the edit has to see it as held
    // when the key arrives. It is released at the end and does not affect later keys.
    void CtrlKey(WPARAM vk) {
        Keys({{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, vk}, {WM_KEYUP, vk}, {WM_KEYUP, VK_CONTROL}});
    }
    uint32_t Px(const CPoint& pt) { return SBitmap::GetPixel(host.RenderBackBuffer(), pt.x, pt.y); }

    std::shared_ptr<SRecordingClipboard> clipboard = std::make_shared<SRecordingClipboard>();
    // Must stay declared before the host: members are destroyed in reverse order, so the host
    // window goes away while the application behind it still exists.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:edit"};
    SRichEdit* edit = nullptr;
};

}  // namespace

TEST_F(SRichEditTest, ADragSelectsFromThePressToTheReleaseInEitherDirection) {
    const struct {
        int from;
        int to;
        const wchar_t* selected;
    } kCases[] = {
        {6, 35, L"beta gamma delta epsilon zeta"},  // onto the wrapped line
        {35, 6, L"beta gamma delta epsilon zeta"},
        {11, 16, L"gamma"},
        {40, 40, L""},
    };
    // The anchor stays at the press and the caret ends at the release, so a drag from 35 to 6
    // selects the same text as one from 6 to 35 with the two ends swapped. The text across the
    // wrap includes the space at 30, which belongs to neither visible line.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.selected);
        Drag(c.from, c.to);
        EXPECT_EQ(edit->GetSelText(), c.selected);
        EXPECT_EQ(edit->GetTextModel().GetAnchor(), c.from);
        EXPECT_EQ(edit->GetTextModel().GetCaret(), c.to);
    }
    // The press gives the edit the focus, and the release must give the mouse capture back, or
    // later clicks would still go to the edit.
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(host.GetCapture(), 0u);
}

TEST_F(SRichEditTest, ShiftPressExtendsAndADoubleClickTakesAWord) {
    // A click at 11 sets the anchor that the Shift press keeps; only the caret moves, to 22, which
    // selects [11, 22). The double clicks that follow drop this selection and take the word around
    // the point: 26 lies in "epsilon" [23, 30) and 37 in "eta" [36, 39).
    Drag(11, 11);
    Mouse(WM_LBUTTONDOWN, At(22), MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, At(22), MK_SHIFT);
    EXPECT_EQ(edit->GetSelText(), L"gamma delta");

    Mouse(WM_LBUTTONDBLCLK, At(26), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, At(26));
    EXPECT_EQ(edit->GetSelText(), L"epsilon");
    Mouse(WM_LBUTTONDBLCLK, At(37), MK_LBUTTON);  // on the wrapped line
    EXPECT_EQ(edit->GetSelText(), L"eta");
}

TEST_F(SRichEditTest, CtrlASelectsAllAndCtrlCCopiesTheSelection) {
    Drag(0, 0);
    CtrlKey('C');  // nothing selected: nothing copied
    EXPECT_TRUE(clipboard->GetCopies().empty());
    Keys({{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}});  // without Ctrl, just a key
    EXPECT_FALSE(edit->GetTextModel().HasSelection());

    CtrlKey('A');
    EXPECT_EQ(edit->GetSelText(), kText);
    CtrlKey('C');
    EXPECT_EQ(clipboard->GetCopies(), std::vector<SStringW>{kText});

    Drag(6, 10);
    // Ctrl is still down when the check is made, so the copy happens on the key press and does not
    // wait for a release. The second entry in the list is this one, after the copy of the whole
    // text.
    Keys({{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}});
    EXPECT_EQ(clipboard->GetText(), L"beta");
    EXPECT_EQ(clipboard->GetCopies().size(), 2u);
}

TEST_F(SRichEditTest, AReadOnlyEditTakesCharactersAndChangesNothing) {
    // With a word selected, any accepted character or delete would remove it, so the unchanged
    // text and selection together show that all three messages were refused.
    Drag(0, 5);
    Keys({{WM_CHAR, L'x'}, {WM_CHAR, VK_BACK}, {WM_KEYDOWN, VK_DELETE}});
    EXPECT_EQ(edit->GetWindowText(), kText);
    EXPECT_EQ(edit->GetSelText(), L"alpha");
    // Arrows and characters are the edit's; Return, Tab and Esc stay the dialog's.
    EXPECT_EQ(edit->OnGetDlgCode(), SC_WANTARROWS | SC_WANTCHARS);
    EXPECT_TRUE(edit->IsFocusable());
}

TEST_F(SRichEditTest, TheSelectionShowsWhileTheEditHasTheFocus) {
    // The row above a line's glyph boxes: highlight where selected, white elsewhere.
    const CPoint inBeta(edit->PosFromChar(7).x, edit->PosFromChar(7).y);
    const CPoint inAlpha(edit->PosFromChar(1).x, edit->PosFromChar(1).y);
    Drag(6, 10);
    EXPECT_EQ(Px(inBeta), ToPixel(SRichEdit::kSelectionColor));
    EXPECT_EQ(Px(inAlpha), kWhite);
    EXPECT_NE(Px(CPoint(inAlpha.x, inAlpha.y + 5)), kWhite);  // the text itself

    const CRect other = host.FindChildByName(L"other")->GetWindowRect();
    // Clicking the button moves the focus away without touching the edit, so the highlight must
    // vanish from the pixels while the model keeps its selection.
    KitTestApp::Click(host, other.left + 5, other.top + 5);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(Px(inBeta), kWhite);
    EXPECT_EQ(edit->GetSelText(), L"beta");  // kept, only not shown
}

// Each wanted size is the longest line plus 4 px of padding across, and 15 px a line plus 4 px
// down. Offered 64, the text has 60 px, room for ten characters: "aaaa bbbb" takes 54, which gives
// 58 by 2 * 15 + 4 = 34. A fixed width is returned as it is, yet still decides the wrapping.
// Without autoSize only the padding and one line's height remain.
TEST(SRichEditSizeTest, AnAutoSizedEditWrapsToTheWidthOffered) {
    KitTestApp kit;
    // 12 px, padding 2: "aaaa bbbb cccc" is 84 px on one line.
    const struct {
        const wchar_t* attrs;
        int offered;
        CSize want;
    } kCases[] = {
        {L"autoSize='1' multiLines='1'", -1, CSize(88, 19)},
        {L"autoSize='1' multiLines='1'", 64, CSize(58, 34)},   // "aaaa bbbb" / "cccc"
        {L"autoSize='1' multiLines='1'", 40, CSize(28, 49)},   // a word a line
        {L"autoSize='1' multiLines='1' wordWrap='0'", 40, CSize(88, 19)},
        {L"autoSize='1'", 40, CSize(88, 19)},                  // single-line
        {L"autoSize='1' multiLines='1' width='64'", -1, CSize(64, 34)},
        {L"multiLines='1'", 64, CSize(4, 19)},                 // not sized by its text
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        SWindow outer;
        const std::wstring xml = std::wstring(L"<richedit name='e' padding='2' font='size:12' ") + c.attrs + L"/>";
        ASSERT_TRUE(outer.CreateChildrenFromXml(xml.c_str()));
        SWindow* e = outer.FindChildByName(L"e");
        e->SetWindowText(L"aaaa bbbb cccc");
        // The measurement is asked for directly, with no layout pass; -1 means that side sets no
        // bound.
        EXPECT_EQ(e->GetDesiredSize(c.offered, -1), c.want);
    }
}

TEST(SRichEditSizeTest, TheContentIsNotTranslated) {
    KitTestApp kit;
    kit.WriteRes("lang", "en.xml", "<language><context name='text'><item src='确定' dst='OK'/></context></language>");
    ASSERT_TRUE(kit.app().LoadLanguage(L"LANG:en"));
    SWindow outer;
    ASSERT_TRUE(outer.CreateChildrenFromXml(L"<richedit name='e'/><text name='t'/>"));
    outer.SetAttribute(L"trCtx", L"text");
    // The label gets the same string as the edit and serves as the control: it turning into "OK"
    // proves that the language was loaded and the context found, so the edit's unchanged text
    // means something.
    for (const wchar_t* name : {L"e", L"t"}) outer.FindChildByName(name)->SetWindowText(L"确定");
    outer.SDispatchMessage(UM_SETLANGUAGE);
    EXPECT_EQ(outer.FindChildByName(L"t")->GetWindowText(), L"OK");  // a label is
    auto* e = outer.FindChildByName2<SRichEdit>(L"e");
    EXPECT_EQ(e->GetWindowText(), L"确定");
    // The model is checked as well as the window text, since a translation that reached only one
    // of them would leave the edit showing something other than what it reports.
    EXPECT_EQ(e->GetTextModel().GetText(), L"确定");
}

namespace {

// Editable edits: a single-line one and a multi-line one, 12 px text (6 px a character, 15 px
// a line), both 200 px wide with their client at x = 10.
const char kEditableLayout[] =
    "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'>"
    "<richedit name='one' pos='10,10' size='200,30' font='size:12'/>"
    "<richedit name='multi' pos='10,50' size='200,90' multiLines='1' font='size:12'/>"
    "<richedit name='ro' pos='10,150' size='200,20' readOnly='1' font='size:12'/>"
    "<richedit name='num' pos='10,175' size='100,20' number='1' maxBuf='6' font='size:12'/>"
    "</root></SOUI>";

using key_ops::Char;
using key_ops::Down;
using key_ops::Op;
using key_ops::Up;

// All four edits report into one list, so a test sees not only how many notices came but also from
// which edit. The list is shared state: Focus() empties it, and a test that wants to look at a
// later step alone has to clear it itself.
class SRichEditTypingTest : public ::testing::Test {
protected:
    SRichEditTypingTest() {
        SClipboard::Install(clipboard);
        kit.WriteRes("layout", "editable.xml", kEditableLayout);
        EXPECT_NE(host.Create(), nullptr);
        for (const wchar_t* name : {L"one", L"multi", L"ro", L"num"}) {
            host.FindChildByName(name)->GetEventSet()->subscribeEvent(
                EventRENotify::EventID, FunctorSlot([this](EventArgs* e) {
                    // Each notice becomes the sender's name and its code, such as "num:768" for a
                    // change of text or "num:512" for the loss of the focus.
                    changes.push_back(e->nameFrom.str() + L":" +
                                      std::to_wstring(static_cast<EventRENotify*>(e)->iNotify));
                    return true;
                }));
        }
        win32::PumpPending();
    }
    ~SRichEditTypingTest() override { SClipboard::Install(nullptr); }

    // Brings an edit to a known state, and the order counts. The click is what gives it the focus,
    // but it also moves the caret, so the selection is set after it. The list is cleared last,
    // because taking the focus from another edit makes that one send a notice that is no part of
    // the test.
    SRichEdit* Focus(const wchar_t* name, const wchar_t* text, int anchor, int caret) {
        auto* e = host.FindChildByName2<SRichEdit>(name);
        e->SetWindowText(text);
        const CRect rc = e->GetWindowRect();
        KitTestApp::Click(host, rc.right - 2, rc.top + 5);
        e->SetSel(anchor, caret);
        changes.clear();
        return e;
    }
    void Send(const std::vector<Op>& ops) { key_ops::Send(host, ops); }
    // Posts characters with no key presses around them, so this path tests only what the edit does
    // with WM_CHAR. Everything is queued first and then handled in one pump.
    void Type(const std::wstring& text) {
        for (wchar_t ch : text) PostMessageW(host, WM_CHAR, static_cast<WPARAM>(ch), 1);
        win32::PumpPending();
    }
    // The cast gives null for a presenter of another type; the tests use the result unchecked and
    // so depend on the host drawing off screen.
    SOffscreenPresenter* Presenter() { return dynamic_cast<SOffscreenPresenter*>(host.GetPresenter()); }

    std::shared_ptr<SRecordingClipboard> clipboard = std::make_shared<SRecordingClipboard>();
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:editable"};
    std::vector<std::wstring> changes;
};

}  // namespace

// Offsets count UTF-16 units. CR LF takes two of them but is crossed or deleted in one step, so
// Right in "a\r\nb" goes from 1 to 3. A lone line feed takes one: in "abc\ndef", Up from 6, column
// 2 of the second line, lands on 2, and Down from 1 lands on 4 + 1 = 5. Return inserts a lone line
// feed.
TEST_F(SRichEditTypingTest, KeysEditAndMoveTheCaretWithOneChangeNoticePerChange) {
    const struct {
        const char* what;
        const wchar_t* name;
        const wchar_t* text;
        // An anchor greater than the caret is a selection made backwards; the edits and the
        // collapsing arrows must treat it by its lower and upper end, whichever of them is the
        // caret.
        int anchor;
        int caret;
        std::vector<Op> ops;
        const wchar_t* want;
        int wantAnchor;
        int wantCaret;
        size_t wantChanges;
    } kCases[] = {
        {"typing inserts at the caret", L"one", L"ac", 1, 1, {Char(L'b'), Char(L'B')}, L"abBc", 3, 3, 2},
        {"typing replaces the selection", L"one", L"hello", 1, 4, {Char(L'E')}, L"hEo", 2, 2, 1},
        {"control characters type nothing", L"one", L"ab", 1, 1, {Char(L'\b'), Char(L'\r'), Char(0x7F)}, L"ab", 1,
         1, 0},
        {"Backspace takes the character before", L"one", L"abc", 2, 2, {Down(VK_BACK)}, L"ac", 1, 1, 1},
        {"Backspace at the start changes nothing", L"one", L"abc", 0, 0, {Down(VK_BACK)}, L"abc", 0, 0, 0},
        {"Delete takes the character after", L"one", L"abc", 1, 1, {Down(VK_DELETE)}, L"ac", 1, 1, 1},
        {"Delete at the end changes nothing", L"one", L"abc", 3, 3, {Down(VK_DELETE)}, L"abc", 3, 3, 0},
        {"Delete takes the selection", L"one", L"abcd", 3, 1, {Down(VK_DELETE)}, L"ad", 1, 1, 1},
        {"Backspace takes CR LF together", L"multi", L"a\r\nb", 3, 3, {Down(VK_BACK)}, L"ab", 1, 1, 1},
        {"Left and Right step over CR LF", L"multi", L"a\r\nb", 1, 1, {Down(VK_RIGHT)}, L"a\r\nb", 3, 3, 0},
        {"Left collapses a selection to its start", L"one", L"abcd", 3, 1, {Down(VK_LEFT)}, L"abcd", 1, 1, 0},
        {"Right collapses a selection to its end", L"one", L"abcd", 1, 3, {Down(VK_RIGHT)}, L"abcd", 3, 3, 0},
        {"Shift extends by arrows", L"one", L"abcd", 2, 2,
         {Down(VK_SHIFT), Down(VK_LEFT), Down(VK_LEFT), Up(VK_SHIFT), Char(L'Z')}, L"Zcd", 1, 1, 1},
        {"Shift extends to End", L"one", L"abcd", 1, 1, {Down(VK_SHIFT), Down(VK_END)}, L"abcd", 1, 4, 0},
        {"Home and End go to the line's ends", L"multi", L"ab\ncd", 4, 4, {Down(VK_HOME)}, L"ab\ncd", 3, 3, 0},
        {"Ctrl+Home goes to the start of the text", L"multi", L"ab\ncd", 4, 4, {Down(VK_CONTROL), Down(VK_HOME)},
         L"ab\ncd", 0, 0, 0},
        {"Up keeps the column", L"multi", L"abc\ndef", 6, 6, {Down(VK_UP)}, L"abc\ndef", 2, 2, 0},
        {"Down keeps the column", L"multi", L"abc\ndef", 1, 1, {Down(VK_DOWN)}, L"abc\ndef", 5, 5, 0},
        {"Up on the first line goes to the start", L"multi", L"abc", 2, 2, {Down(VK_UP)}, L"abc", 0, 0, 0},
        {"Up and Down are no moves on one line", L"one", L"abc", 2, 2, {Down(VK_UP), Down(VK_DOWN)}, L"abc", 2, 2, 0},
        {"Return breaks a multi-line edit's line", L"multi", L"ab", 1, 1, {Down(VK_RETURN)}, L"a\nb", 2, 2, 1},
        {"Return does nothing on one line", L"one", L"ab", 1, 1, {Down(VK_RETURN)}, L"ab", 1, 1, 0},
        {"typing Chinese", L"one", L"", 0, 0, {Char(L'你'), Char(L'好')}, L"你好", 2, 2, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SRichEdit* e = Focus(c.name, c.text, c.anchor, c.caret);
        Send(c.ops);
        // Some cases leave Shift or Ctrl down. Without these releases the modifier would carry
        // over into the next case and turn its plain arrows into selections or jumps.
        Send({Up(VK_SHIFT), Up(VK_CONTROL)});
        EXPECT_EQ(e->GetWindowText(), c.want);
        EXPECT_EQ(e->GetTextModel().GetText(), c.want);
        EXPECT_EQ(e->GetTextModel().GetAnchor(), c.wantAnchor);
        EXPECT_EQ(e->GetTextModel().GetCaret(), c.wantCaret);
        // Compares the whole list, so a missing notice, an extra one and one from the wrong edit
        // all fail. Two typed characters in "one" must give exactly two entries of "one:768".
        EXPECT_EQ(changes, std::vector<std::wstring>(c.wantChanges, std::wstring(c.name) + L":768"));
    }
}

TEST_F(SRichEditTypingTest, CutAndPasteGoThroughTheClipboard) {
    SRichEdit* e = Focus(L"one", L"hello world", 0, 5);
    Send({Down(VK_CONTROL), Down('X'), Up('X'), Up(VK_CONTROL)});
    EXPECT_EQ(clipboard->GetCopies(), std::vector<SStringW>{L"hello"});
    EXPECT_EQ(e->GetWindowText(), L" world");
    e->SetSel(6, 6);
    // Ctrl stays down over two presses of V, so each press pastes once. The caret goes from 6 to
    // 11 to 16, and together with the cut that makes three change notices.
    Send({Down(VK_CONTROL), Down('V'), Down('V'), Up(VK_CONTROL)});
    EXPECT_EQ(e->GetWindowText(), L" worldhellohello");
    EXPECT_EQ(e->GetTextModel().GetCaret(), 16);
    EXPECT_EQ(changes.size(), 3u);

    // One line keeps what comes before a line break; several lines keep it all.
    clipboard->SetText(L"12\r\n34");
    // Selecting everything makes the paste replace the text; otherwise "12" would be added to what
    // is already there.
    e->SelectAll();
    EXPECT_TRUE(e->Paste());
    EXPECT_EQ(e->GetWindowText(), L"12");
    SRichEdit* multi = Focus(L"multi", L"", 0, 0);
    EXPECT_TRUE(multi->Paste());
    EXPECT_EQ(multi->GetWindowText(), L"12\r\n34");

    // Nothing to cut: the clipboard keeps what it had.
    const size_t copies = clipboard->GetCopies().size();
    // The paste left a caret and no selection. The cut must report false and write nothing, since
    // copying an empty string would wipe out what the user had on the clipboard.
    EXPECT_FALSE(multi->Cut());
    EXPECT_EQ(clipboard->GetCopies().size(), copies);
}

TEST_F(SRichEditTypingTest, APasteOfAnyLengthIsTakenAndAClickInItMeasuresItsLineOnce) {
    const auto measurer = std::make_shared<testing_support::CountingTextMeasurer>();
    // Installed before any text is set, so that all the measuring for the long line goes through
    // the counter.
    kit.app().SetTextMeasurer(measurer);
    SRichEdit* e = Focus(L"one", L"", 0, 0);
    // One item of 100,000 characters, no comma in it.
    std::wstring item;
    for (int i = 0; i < 100000; ++i) item += static_cast<wchar_t>(L'0' + i % 10);
    clipboard->SetText(SStringW(item));
    // A measure per character of the line stops at the limit, in moments, instead of minutes on.
    measurer->measured = 0;
    // Allows 404,000 characters for the paste, about four passes over the line. Measuring each
    // prefix of it separately would come to some five billion.
    measurer->limit = 4 * item.size() + 4000;
    ASSERT_TRUE(e->Paste());
    EXPECT_EQ(e->GetWindowText(), item);
    EXPECT_EQ(e->GetTextModel().GetCaret(), 100000);
    win32::PumpPending();

    // The line scrolled to its end, the caret in the edit's last pixel column: the edit's first
    // pixel shows the boundary 33 characters before the end.
    const CRect rc = e->GetClientRect();
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE(click);
        measurer->measured = 0;
        // The caret is at the right edge less one pixel, and 33 characters are 198 px, so the
        // boundary 33 before the end is at the left edge plus one, just where the first click
        // lands. Each further click is 6 px, one character, to the right: 99967, 99968, 99969.
        KitTestApp::Click(host, rc.left + 1 + click * 6, rc.top + 7);
        EXPECT_EQ(e->GetTextModel().GetCaret(), 100000 - 33 + click);
        // The line once for its width and once for its boundaries, at most, not once per character.
        EXPECT_LE(measurer->measured, 2u * item.size() + 1000u);
    }
    // The cost has been checked by now; what remains is only whether an edit holding this much
    // text still takes a key.
    measurer->limit = std::numeric_limits<size_t>::max();
    Type(L"5");
    EXPECT_EQ(e->GetWindowText().GetLength(), 100001);
}

TEST_F(SRichEditTypingTest, ANumberEditTakesDigitsUpToItsLimitAndTellsWhenItLosesTheFocus) {
    SRichEdit* num = Focus(L"num", L"", 0, 0);
    EXPECT_TRUE(num->IsNumberOnly());
    EXPECT_EQ(num->GetMaxBuf(), 6);
    // Of the thirteen characters, four are no digits and the last three digits exceed the limit of
    // six. Refused characters send no notice, so six notices come for six accepted digits.
    Type(L"12a3-4,5 6789");
    EXPECT_EQ(num->GetWindowText(), L"123456");
    EXPECT_EQ(changes, std::vector<std::wstring>(6, L"num:768"));

    // A paste with anything but digits is refused whole; one that is too long is cut to fit.
    num->SetSel(2, 4);
    clipboard->SetText(L"9x");
    EXPECT_FALSE(num->Paste());
    clipboard->SetText(L"98765");
    EXPECT_TRUE(num->Paste());
    EXPECT_EQ(num->GetWindowText(), L"129856");
    // The program's own text is neither filtered nor limited.
    num->SetWindowText(L"x1234567");
    EXPECT_EQ(num->GetWindowText(), L"x1234567");

    // The accepted paste added a notice of its own; it is dropped so that the list holds only what
    // the loss of the focus sends.
    changes.clear();
    const CRect rc = host.FindChildByName(L"one")->GetWindowRect();
    KitTestApp::Click(host, rc.left + 5, rc.top + 5);
    EXPECT_EQ(changes, std::vector<std::wstring>{L"num:512"});
}

TEST_F(SRichEditTypingTest, AReadOnlyEditRefusesEveryEdit) {
    // The whole text is selected and the clipboard is filled, so each of the keys would have a
    // visible effect if it were let through. Cut and Paste are then also called directly, since
    // the refusal must not depend on the key handling alone.
    SRichEdit* ro = Focus(L"ro", L"fixed", 0, 5);
    clipboard->SetText(L"new");
    Send({Char(L'x'), Down(VK_BACK), Down(VK_DELETE), Down(VK_CONTROL), Down('X'), Down('V'), Up(VK_CONTROL)});
    EXPECT_FALSE(ro->Cut());
    EXPECT_FALSE(ro->Paste());
    SStringW preedit(L"ni");
    // The composed text travels as a pointer to a string in the last parameter. A read-only edit
    // must ignore it, or it would show text that can never be committed.
    ro->SSendMessage(UM_IMEPREEDIT, 2, reinterpret_cast<LPARAM>(&preedit));
    EXPECT_EQ(ro->GetWindowText(), L"fixed");
    EXPECT_TRUE(ro->GetPreeditText().IsEmpty());
    EXPECT_TRUE(changes.empty());
    // The edit does have the focus here. Being read-only alone keeps the caret hidden and the
    // input method off.
    EXPECT_FALSE(ro->IsCaretShown());
    EXPECT_FALSE(Presenter()->IsImeOn());
    EXPECT_EQ(ro->OnGetDlgCode(), SC_WANTARROWS | SC_WANTCHARS);
    EXPECT_EQ(host.FindChildByName2<SRichEdit>(L"multi")->OnGetDlgCode(), SC_WANTARROWS | SC_WANTCHARS | SC_WANTRETURN);
}

TEST_F(SRichEditTypingTest, TheProgramsReplaceNoticesOnlyRealChanges) {
    SRichEdit* e = Focus(L"one", L"abc", 0, 3);
    // Replacing the selection with equal text still collapses it to a caret behind the text, but
    // counts as no change and sends no notice.
    e->ReplaceSel(L"abc");  // the same text again
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(e->GetTextModel().GetCaret(), 3);
    EXPECT_FALSE(e->GetTextModel().HasSelection());
    e->SetWindowText(L"set by the program");
    EXPECT_TRUE(changes.empty());
    // The "!" ends up in front, which shows that setting the text put the caret back to 0. Setting
    // the text sends no notice, while replacing a selection from the program does.
    e->ReplaceSel(L"!");
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(e->GetWindowText(), L"!set by the program");
}

TEST_F(SRichEditTypingTest, TheInputMethodComposesAtTheCaretAndCommitsCharacters) {
    SRichEdit* e = Focus(L"one", L"ab", 1, 1);
    ASSERT_TRUE(Presenter()->IsImeOn());
    // The input method is given the caret's rectangle to place its window by: its top left is the
    // position of the character boundary and its height is one line.
    const CRect caretAt1 = Presenter()->GetImeCaret();
    EXPECT_EQ(caretAt1.TopLeft(), e->PosFromChar(1));
    EXPECT_EQ(caretAt1.Height(), 15);

    // Each message carries the whole composition so far and replaces the one before it, so the
    // steps must not add up to "nni...".
    for (const wchar_t* step : {L"n", L"ni", L"ni h", L"ni hao"}) {
        SStringW preedit(step);
        e->SSendMessage(UM_IMEPREEDIT, 0, reinterpret_cast<LPARAM>(&preedit));
        EXPECT_EQ(e->GetPreeditText(), step);
    }
    EXPECT_EQ(e->GetWindowText(), L"ab");  // composing is not typing
    EXPECT_TRUE(changes.empty());

    // An empty composition ends the composing. The committed text then arrives as ordinary
    // characters, each inserted at the caret with its own notice, which takes the caret from 1 to
    // 3.
    SStringW ended;
    e->SSendMessage(UM_IMEPREEDIT, 0, reinterpret_cast<LPARAM>(&ended));
    Type(L"你好");
    EXPECT_TRUE(e->GetPreeditText().IsEmpty());
    EXPECT_EQ(e->GetWindowText(), L"a你好b");
    EXPECT_EQ(changes.size(), 2u);
    // The input method's window follows the caret.
    EXPECT_EQ(Presenter()->GetImeCaret().TopLeft(), e->PosFromChar(3));

    const CRect ro = host.FindChildByName(L"ro")->GetWindowRect();
    KitTestApp::Click(host, ro.left + 5, ro.top + 5);
    EXPECT_FALSE(Presenter()->IsImeOn());
}

TEST_F(SRichEditTypingTest, AFocusedEditTurningReadOnlyStopsTakingText) {
    SRichEdit* e = Focus(L"one", L"ab", 2, 2);
    ASSERT_TRUE(Presenter()->IsImeOn());
    // The attribute changes while the edit keeps the focus, so no focus message comes to update
    // the caret and the input method; the change itself has to switch both, off now and on again
    // below.
    e->SetAttribute(L"readOnly", L"1");
    EXPECT_FALSE(Presenter()->IsImeOn());
    EXPECT_FALSE(e->IsCaretShown());
    Type(L"c");
    EXPECT_EQ(e->GetWindowText(), L"ab");
    e->SetAttribute(L"readOnly", L"0");
    EXPECT_TRUE(Presenter()->IsImeOn());
    EXPECT_TRUE(e->IsCaretShown());
    // The character lands at the end, so the caret position survived the time spent read-only.
    Type(L"c");
    EXPECT_EQ(e->GetWindowText(), L"abc");
}

TEST_F(SRichEditTypingTest, TheCaretBlinksWhileTheEditHasTheFocus) {
    SRichEdit* e = Focus(L"one", L"abc", 3, 3);
    const CPoint caret = e->PosFromChar(3);
    // The caret runs the line's full height; glyph boxes leave its last rows free.
    const CPoint onCaret(caret.x, caret.y + 14);
    const uint32_t ink = ToPixel(e->GetTextColor());
    auto px = [&](const CPoint& pt) { return SBitmap::GetPixel(host.RenderBackBuffer(), pt.x, pt.y); };
    EXPECT_TRUE(e->IsCaretShown());
    EXPECT_EQ(px(onCaret), ink);
    // The timer message is sent by hand, one tick each time, so the test does not wait for real
    // time to pass. Each tick flips the caret between shown and hidden.
    e->SSendMessage(UM_SWNDTIMER, static_cast<WPARAM>(SRichEdit::kCaretTimer));
    EXPECT_FALSE(e->IsCaretShown());
    EXPECT_EQ(px(onCaret), kWhite);
    e->SSendMessage(UM_SWNDTIMER, static_cast<WPARAM>(SRichEdit::kCaretTimer));
    EXPECT_TRUE(e->IsCaretShown());
    // Hides the caret once more, so that its showing after the next character is due to the typing
    // and not left over from the last tick.
    e->SSendMessage(UM_SWNDTIMER, static_cast<WPARAM>(SRichEdit::kCaretTimer));
    Type(L"d");  // typing shows it again at its new place
    EXPECT_TRUE(e->IsCaretShown());
    EXPECT_EQ(px(onCaret), kWhite);
    EXPECT_EQ(px(CPoint(e->PosFromChar(4).x, onCaret.y)), ink);

    const CRect ro = host.FindChildByName(L"ro")->GetWindowRect();
    KitTestApp::Click(host, ro.left + 5, ro.top + 5);
    EXPECT_FALSE(e->IsCaretShown());
}

TEST_F(SRichEditTypingTest, ALongSingleLineScrollsSoThatTheCaretShows) {
    SRichEdit* e = Focus(L"one", L"", 0, 0);
    const CRect rc = e->GetClientRect();  // 200 px: 33 characters and the caret
    // Forty characters take 240 px, and the caret after them needs one pixel column of its own.
    // The line therefore moves left by 240 - 199 = 41 px, which puts the caret in the client's
    // last column and the first character out of view.
    Type(std::wstring(40, L'x'));
    auto inside = [&](int offset) {
        const int x = e->PosFromChar(offset).x;
        return x >= rc.left && x < rc.right;
    };
    EXPECT_TRUE(inside(40));
    EXPECT_EQ(e->PosFromChar(40).x, rc.right - 1);
    EXPECT_FALSE(inside(0));
    EXPECT_EQ(e->CharFromPos(CPoint(rc.right - 2, rc.top + 7)), 40);  // the mouse sees what is shown

    Send({Down(VK_HOME)});
    EXPECT_EQ(e->PosFromChar(0).x, rc.left);
    // After two deletions the text is 228 px wide, still more than the client, so the caret has to
    // stay in view on a line that still does not fit. Only the short text below brings the start
    // back to the left edge.
    Send({Down(VK_END), Down(VK_BACK), Down(VK_BACK)});
    EXPECT_TRUE(inside(38));
    e->SetWindowText(L"short");
    EXPECT_EQ(e->PosFromChar(0).x, rc.left);
}

TEST_F(SRichEditTypingTest, LinesBelowTheBottomScrollUpWithTheCaret) {
    SRichEdit* e = Focus(L"multi", L"", 0, 0);
    const CRect rc = e->GetClientRect();  // 90 px: six lines of 15
    // Each round adds a letter and a line break, 16 characters in all, so "z" stands at offset 16
    // on the ninth line. Six lines fit, so the view moves down three lines, 45 px, just enough to
    // make the caret's line the bottom one.
    for (int i = 0; i < 8; ++i) Send({Char(static_cast<wchar_t>(L'a' + i)), Down(VK_RETURN)});
    Type(L"z");  // on the ninth line
    const CPoint caret = e->PosFromChar(e->GetTextModel().GetCaret());
    EXPECT_EQ(caret.y, rc.bottom - 15);
    EXPECT_LT(e->PosFromChar(0).y, rc.top);
    EXPECT_EQ(e->CharFromPos(CPoint(rc.left + 1, caret.y + 7)), 16);  // the mouse sees what is shown

    Send({Down(VK_CONTROL), Down(VK_HOME), Up(VK_CONTROL)});
    EXPECT_EQ(e->PosFromChar(0).y, rc.top);
    // Six steps from the first line reach the seventh, one more than fits. The view scrolls by one
    // line, and the caret ends on the bottom line again.
    Send({Down(VK_DOWN), Down(VK_DOWN), Down(VK_DOWN), Down(VK_DOWN), Down(VK_DOWN), Down(VK_DOWN)});
    EXPECT_EQ(e->PosFromChar(e->GetTextModel().GetCaret()).y, rc.bottom - 15);
}

TEST_F(SRichEditTypingTest, ARightClickAsksForAContextMenu) {
    SRichEdit* e = Focus(L"one", L"abc", 0, 0);
    std::vector<CPoint> asked;
    e->GetEventSet()->subscribeEvent(EventCtxMenu::EventID, FunctorSlot([&](EventArgs* evt) {
                                         asked.push_back(static_cast<EventCtxMenu*>(evt)->pt);
                                         return true;
                                     }));
    // The press alone must not ask; the request comes with the release. The point is given in the
    // host's client coordinates and lies inside the edit, while the event reports screen
    // coordinates, hence the conversion before comparing.
    KitTestApp::PostMouse(host, WM_RBUTTONDOWN, 50, 20, MK_RBUTTON);
    EXPECT_TRUE(asked.empty());
    KitTestApp::PostMouse(host, WM_RBUTTONUP, 50, 20);
    POINT screen{50, 20};
    ClientToScreen(host, &screen);
    EXPECT_EQ(asked, std::vector<CPoint>{CPoint(screen.x, screen.y)});
    EXPECT_EQ(e->GetWindowText(), L"abc");
}
