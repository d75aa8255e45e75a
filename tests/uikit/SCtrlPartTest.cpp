/*
 * Checks SCtrlPart, a widget that fills itself with the children of a layout named by "src" and
 * passes messages it receives to a part handler. The fixture registers small layouts and makes one
 * part; the tests set "src" and compare the names of the direct children, or attach a recording
 * handler, send messages and compare its log. Setting "src" again swaps the widgets the last
 * source made but keeps those added by other means. Without a handler, messages fall through to
 * the caption the part is built on.
 */
#include "SCtrlPart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "RecordingPartHandler.h"
#include "SButton.h"
#include "SImageButton.h"

using SOUI::SCtrlPart;
using SOUI::SStringW;
using SOUI::SWindow;
using uikit_testing::RecordingPartHandler;

namespace {

class SCtrlPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_kit.AddXml("layout", "part_a", R"(<include><window name="a1"/><button name="a2"/></include>)");
        // The button sits inside b1, so this layout adds one direct child. That lets the tests
        // tell a list of direct children from a search at any depth.
        m_kit.AddXml("layout", "part_b", R"(<include><window name="b1"><imgbtn name="b2"/></window></include>)");
        m_kit.AddXml("layout", "no_include", R"(<other><window name="x"/></other>)");
        m_part = NewPart();
        ASSERT_NE(m_part, nullptr);
    }

    std::unique_ptr<SCtrlPart> NewPart() {
        // The cast is unchecked, so "part" has to be the name under which SCtrlPart itself is
        // registered. The caller owns the new widget.
        return std::unique_ptr<SCtrlPart>(static_cast<SCtrlPart*>(m_kit.App().CreateWindowByName(L"part")));
    }

    std::vector<std::wstring> ChildNames() const {
        std::vector<std::wstring> names;
        // GetChild counts from 1, so the loop runs up to and including the count. Only direct
        // children are listed, not what lies inside them.
        for (int i = 1; i <= m_part->GetChildrenCount(); ++i) names.push_back(m_part->GetChild(i)->GetName().str());
        return names;
    }

    uikit_testing::KitTestApp m_kit;
    // Declared after the kit so that the part is destroyed before the application that created it.
    std::unique_ptr<SCtrlPart> m_part;
};

using Names = std::vector<std::wstring>;

}  // namespace

TEST_F(SCtrlPartTest, ClassTestFollowsTheCaptionChainExactly) {
    // A name matches when it is the part's own class or one it derives from, spelled exactly:
    // "PART" fails on case, "button" is outside the chain, and the empty name matches nothing.
    const struct {
        const wchar_t* name;
        bool want;
    } kCases[] = {{L"part", true},     {L"captionex", true}, {L"caption", true}, {L"window", true},
                  {L"PART", false},    {L"button", false},   {L"", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_part->IsClass(c.name), c.want);
    }
    EXPECT_STREQ(m_part->GetObjectClass(), L"part");
}

TEST_F(SCtrlPartTest, SrcFormsNameTheLayout) {
    const struct {
        const wchar_t* src;
        Names want;
    } kCases[] = {
        {L"layout:part_a", {L"a1", L"a2"}},
        {L"LAYOUT:PART_A", {L"a1", L"a2"}},  // types and names without case
        {L"part_a", {L"a1", L"a2"}},         // no type: LAYOUT
        {L"a:layout:part_a", {}},            // not two pieces: all of it is the name
        {L"uidef:part_a", {}},               // another type
        {L"layout:missing", {}},
        {L"layout:no_include", {}},          // children come only from "include"
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.src);
        // A fresh part for each case keeps the widgets of the case before out of the list.
        m_part = NewPart();
        EXPECT_EQ(m_part->SetAttribute(L"src", c.src, FALSE), S_FALSE);  // the caption knows no "src"
        EXPECT_EQ(ChildNames(), c.want);
        // The text is kept as given, even when it names nothing that can be loaded.
        EXPECT_EQ(m_part->GetSrc(), c.src);
    }
}

TEST_F(SCtrlPartTest, SettingSrcAgainReplacesEverythingThePreviousSourceMade) {
    // This child doesn't come from a source, so it must survive both changes of "src" below and
    // keep its place at the front.
    ASSERT_TRUE(m_part->CreateChildrenFromXml(L"<window name=\"own\"/>"));
    m_part->SetAttribute(L"src", L"layout:part_a");
    EXPECT_EQ(ChildNames(), (Names{L"own", L"a1", L"a2"}));

    m_part->SetAttribute(L"SRC", L"layout:part_b");
    EXPECT_EQ(ChildNames(), (Names{L"own", L"b1"}));
    EXPECT_EQ(m_part->GetSrc(), L"layout:part_b");

    // A missing source still takes the previous one's widgets away.
    m_part->SetAttribute(L"src", L"layout:missing");
    EXPECT_EQ(ChildNames(), (Names{L"own"}));
}

TEST_F(SCtrlPartTest, AWidgetThePageDestroyedIsNotDestroyedTwice) {
    m_part->SetAttribute(L"src", L"layout:part_a");
    // The part made a1 from its source, but a1 is gone before the source changes. The next "src"
    // must remove a2 alone and not touch the destroyed widget.
    ASSERT_TRUE(m_part->DestroyChild(m_part->FindChildByName(L"a1")));
    m_part->SetAttribute(L"src", L"layout:part_b");
    EXPECT_EQ(ChildNames(), (Names{L"b1"}));
}

TEST_F(SCtrlPartTest, EmptySrcChangesNothing) {
    m_part->SetAttribute(L"src", L"layout:part_a");
    // An empty value is ignored rather than taken as a source that makes nothing, unlike the
    // missing layout in the test above, which does remove the old widgets.
    m_part->SetAttribute(L"src", L"");
    EXPECT_EQ(ChildNames(), (Names{L"a1", L"a2"}));
    EXPECT_EQ(m_part->GetSrc(), L"layout:part_a");
}

TEST_F(SCtrlPartTest, HostMessagesGoToTheHandler) {
    Names log;
    RecordingPartHandler handler(m_part.get(), &log);
    m_part->SetPartHandler(&handler);
    const struct {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // A command is logged as high word, low word and lParam: MAKEWPARAM(3, 768) with lParam 5
        // reads "command 768 3 5". Messages without a call of their own are logged by number:
        // WM_USER + 21 is 1024 + 21 = 1045.
        const wchar_t* call;  // null: the handler is not called
        LRESULT result;
    } kCases[] = {
        {WM_INITDIALOG, 0, 0, L"init", 0},
        {WM_COMMAND, 14, 0, L"command 0 14 0", 0},
        {WM_COMMAND, MAKEWPARAM(3, 768), 5, L"command 768 3 5", 0},
        {WM_TIMER, 7, 0, L"timer 7", 0},
        {WM_COPYDATA, 9, 0, L"copydata 9", 0},
        {WM_USER + 21, 0, 0, L"message 1045", 77},
        {WM_MOUSELEAVE, 0, 0, nullptr, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.msg);
        log.clear();
        // Starts as TRUE, so the FALSE expected below shows that the part wrote the flag and did
        // not merely leave it alone.
        BOOL handled = TRUE;
        EXPECT_EQ(m_part->SSendMessage(c.msg, c.wParam, c.lParam, &handled), c.result);
        if (c.call != nullptr) {
            EXPECT_EQ(log, Names{c.call});
            EXPECT_FALSE(handled);  // nobody marked it handled
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(SCtrlPartTest, AHandlerReportsHandledByMarkingThePart) {
    Names log;
    RecordingPartHandler handler(m_part.get(), &log);
    m_part->SetPartHandler(&handler);
    handler.handled = {WM_COMMAND, WM_USER + 1, 0};
    const struct {
        UINT msg;
        bool want;
    } kCases[] = {{WM_COMMAND, true}, {WM_USER + 1, true}, {WM_USER + 2, false}, {WM_COPYDATA, false},
                  {WM_TIMER, false}};  // the default timer handling clears the mark again
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.msg);
        // Starts as FALSE here, the reverse of the test above, so a TRUE can only come from the
        // mark the handler set.
        BOOL handled = FALSE;
        m_part->SSendMessage(c.msg, 0, 0, &handled);
        EXPECT_EQ(handled != FALSE, c.want);
    }
}

TEST_F(SCtrlPartTest, WithoutAHandlerMessagesReachTheCaption) {
    for (UINT msg : {WM_INITDIALOG, WM_COMMAND, WM_TIMER, WM_COPYDATA, WM_USER + 3}) {
        SCOPED_TRACE(msg);
        BOOL handled = TRUE;
        // With no handler the answer is 0 and the flag is cleared, just as for a message nobody
        // knows.
        EXPECT_EQ(m_part->SSendMessage(msg, 1, 2, &handled), 0);
        EXPECT_FALSE(handled);
    }
    BOOL handled = FALSE;
    m_part->SSendMessage(SOUI::UM_SETSCALE, 150, 0, &handled);  // the kit's own message still works
    EXPECT_TRUE(handled);
    EXPECT_EQ(m_part->GetScale(), 150);
}

TEST_F(SCtrlPartTest, LookUpsSearchTheWholePartAndTestTheClass) {
    Names log;
    // The handler is never set on the part here: the pointer it is built with is enough for its
    // look-ups.
    RecordingPartHandler handler(m_part.get(), &log);
    m_part->SetAttribute(L"src", L"layout:part_b");
    // Adds to what "src" made, so the part now holds b1 with b2 inside it, then btn and plain.
    m_part->CreateChildrenFromXml(L"<button name=\"btn\"/><window name=\"plain\"/>");

    EXPECT_NE(handler.FindChildByName(L"b2"), nullptr);  // any depth
    EXPECT_EQ(handler.FindChildByName(L"nothing"), nullptr);
    EXPECT_NE(handler.FindSWindow(L"plain"), nullptr);
    EXPECT_NE(handler.FindSWindow(L"b2"), nullptr);  // every widget is a window
    EXPECT_NE(handler.FindButton(L"btn"), nullptr);
    EXPECT_NE(handler.FindButton(L"b2"), nullptr);       // an image button is a button
    EXPECT_EQ(handler.FindButton(L"plain"), nullptr);    // found, but not a button
    EXPECT_NE(handler.FindImageButton(L"b2"), nullptr);
    EXPECT_EQ(handler.FindImageButton(L"btn"), nullptr);
    EXPECT_EQ(handler.GetPartWnd(), m_part.get());
}
