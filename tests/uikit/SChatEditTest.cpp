/*
 * Sends synthetic keys to a multi-line and a single-line chat edit in one host and checks when a
 * Return is announced and which text is left. The fixture's constructor builds the layout, opens
 * the host and subscribes to both edits; the handlers write into the shared `seen` and `byName`. A
 * test takes an edit through Focus, clears these two records, sends its keys and compares.
 */
#include "SChatEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/KeyOps.h"
#include "../support/KitTestApp.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using key_ops::Char;
using key_ops::Down;
using key_ops::Op;
using key_ops::Up;
using testing_support::KitTestApp;

namespace {

const char kChatEditLayout[] =
    "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'>"
    "<chatedit name='multi' pos='10,10' size='200,90' multiLines='1' font='size:12'/>"
    "<chatedit name='one' pos='10,120' size='200,30' font='size:12'/>"
    "</root></SOUI>";


class ChatEditTest : public ::testing::Test {
protected:
    ChatEditTest() {
        RegisterWidgetFactories(kit.app());
        // The layout is written before the host is created, because `host` refers to it by name.
        kit.WriteRes("layout", "chat.xml", kChatEditLayout);
        EXPECT_NE(host.Create(), nullptr);
        for (const wchar_t* name : {L"multi", L"one"}) {
            auto* edit = host.FindChildByName2<SChatEdit>(name);
            // By id and by name: each Return reaches both subscribers once.
            edit->SubscribeEvent(EVT_CHATEDIT_KEY_RETURN, FunctorSlot([this, edit](EventArgs* e) {
                                     // The text is read inside the handler, so an entry shows what
                                     // the edit held when the event came. "multi:ab" without a
                                     // line break proves that the announcement precedes the edit.
                                     seen.push_back(e->nameFrom.str() + L":" + edit->GetWindowText().str());
                                     return true;
                                 }));
            edit->SubscribeEvent(L"on_chatedit_key_return", FunctorSlot([this](EventArgs*) {
                                     ++byName;
                                     return true;
                                 }));
        }
        win32::PumpPending();
    }
    // Puts `text` into the named edit, clicks just inside its right edge to give it the focus, and
    // moves the caret to the end. The explicit SetSel makes typed text append wherever the click
    // had put the caret.
    SChatEdit* Focus(const wchar_t* name, const wchar_t* text) {
        auto* edit = host.FindChildByName2<SChatEdit>(name);
        edit->SetWindowText(text);
        const CRect rc = edit->GetWindowRect();
        KitTestApp::Click(host, rc.right - 2, rc.top + 5);
        edit->SetSel(edit->GetTextModel().GetLength(), edit->GetTextModel().GetLength());
        return edit;
    }
    void Send(const std::vector<Op>& ops) { key_ops::Send(host, ops); }

    KitTestApp kit;
    // Declared after `kit`, so it is built after it and destroyed before it.
    SHostWnd host{L"LAYOUT:chat"};
    std::vector<std::wstring> seen;
    int byName = 0;
};

}  // namespace

TEST_F(ChatEditTest, ItIsARichEditThatAsksForLinkNotifications) {
    auto* edit = host.FindChildByName2<SChatEdit>(L"multi");
    EXPECT_EQ(edit->GetEventMask(), ENM_LINK);
    EXPECT_EQ(static_cast<DWORD>(edit->SSendMessage(EM_GETEVENTMASK)), ENM_LINK);
    EXPECT_EQ(static_cast<DWORD>(edit->SSendMessage(EM_SETEVENTMASK, 0, ENM_LINK | 1)), ENM_LINK);  // the old mask
    EXPECT_EQ(edit->GetEventMask(), ENM_LINK | 1);
    // The names of the base classes match too, but the comparison is case-sensitive, as the next
    // check shows.
    for (const wchar_t* cls : {L"chatedit", L"richedit", L"div", L"window"}) EXPECT_TRUE(edit->IsClass(cls)) << cls;
    EXPECT_FALSE(edit->IsClass(L"ChatEdit"));
    EXPECT_STREQ(edit->GetObjectClass(), L"chatedit");
}

TEST_F(ChatEditTest, ReturnIsAnnouncedWithTheTypedTextThenEditedAsInAnyRichEdit) {
    const struct {
        const char* name;
        const wchar_t* edit;
        const wchar_t* text;
        std::vector<Op> ops;
        std::vector<std::wstring> seen;
        const wchar_t* after;
    } kCases[] = {
        {"Return breaks a multi-line text", L"multi", L"ab", {Down(VK_RETURN)}, {L"multi:ab"}, L"ab\n"},
        {"typed, then Return", L"multi", L"", {Char(L'h'), Char(L'i'), Down(VK_RETURN), Char(L'x')}, {L"multi:hi"}, L"hi\nx"},
        {"Shift+Return too", L"multi", L"ab", {Down(VK_SHIFT), Down(VK_RETURN), Up(VK_SHIFT)}, {L"multi:ab"}, L"ab\n"},
        {"Ctrl+Return too", L"multi", L"ab", {Down(VK_CONTROL), Down(VK_RETURN), Up(VK_CONTROL)}, {L"multi:ab"}, L"ab\n"},
        {"two Returns, two events", L"multi", L"a", {Down(VK_RETURN), Down(VK_RETURN)}, {L"multi:a", L"multi:a\n"}, L"a\n\n"},
        {"single line: announced, no break", L"one", L"ab", {Down(VK_RETURN)}, {L"one:ab"}, L"ab"},
        {"other keys are not announced", L"multi", L"ab", {Down('A'), Down(VK_LEFT), Char(L'c')}, {}, L"acb"},
    };
    // The last row shows that text comes from Char alone: Down('A') types nothing, VK_LEFT moves
    // the caret between a and b, and the typed c makes "acb".
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SChatEdit* edit = Focus(c.edit, c.text);
        // Both edits and both records are shared by the rows, so what an earlier row left must go
        // before the keys are sent.
        seen.clear();
        byName = 0;
        Send(c.ops);
        EXPECT_EQ(seen, c.seen);
        // One call by name for each call by id: a Return delivered twice, or to one kind of
        // subscriber only, would make the counts differ.
        EXPECT_EQ(byName, static_cast<int>(c.seen.size()));
        EXPECT_EQ(edit->GetWindowText().str(), c.after);
    }
}
