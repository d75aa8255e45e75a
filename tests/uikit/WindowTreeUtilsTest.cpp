/*
 * Exercises the functions that walk a widget tree: one registers a drop target for a window and
 * its descendants, another makes edits cancel their context menu. Walk order and refusals are
 * checked on a bare SWindow tree whose container writes down each registration attempt. The other
 * walks run against a real SHostWnd built from an XML layout, where references on the target can
 * be counted and mouse messages travel through the host's queue. The layout has to be added to the
 * kit before a host naming it is created.
 */
#include "WindowTreeUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CountingDropTarget.h"
#include "KitTestApp.h"
#include "SHostWnd.h"

using namespace SOUI;

namespace {

// A container that records drop registrations by widget name and refuses chosen widgets.
class RecordingContainer : public ISwndContainer {
public:
    // The rest of the interface gives neutral answers (no window, no focus, no capture, FALSE),
    // because these tests look only at drop registrations.
    HWND GetHostHwnd() const override { return nullptr; }
    BOOL OnFireEvent(EventArgs&) override { return FALSE; }
    SWND GetFocus() const override { return 0; }
    void OnSetSwndFocus(SWND) override {}
    SWND GetCapture() const override { return 0; }
    SWND OnSetSwndCapture(SWND) override { return 0; }
    BOOL OnReleaseSwndCapture() override { return FALSE; }
    SWND GetHover() const override { return 0; }
    BOOL RegisterTimelineHandler(ITimelineHandler*) override { return FALSE; }
    BOOL UnregisterTimelineHandler(ITimelineHandler*) override { return FALSE; }
    BOOL SetSwndTimer(SWND, char, UINT) override { return FALSE; }
    BOOL KillSwndTimer(SWND, char) override { return FALSE; }
    void OnInvalidateRect(const CRect&) override {}
    void OnRelayoutRequested() override {}
    SMessageLoop* GetMsgLoop() override { return nullptr; }
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* target) override {
        const SWindow* w = SWindow::GetWindowFromSwnd(swnd);
        // An unknown handle is logged as "?", so it shows up as a mismatch in the compared list
        // instead of crashing the test.
        const std::wstring name = w != nullptr ? w->GetName().str() : L"?";
        // The attempt is logged before the refusal is decided, so a refused widget still counts as
        // visited: with b21 and c refused the list still has 7 names.
        registered.push_back(name);
        targets.push_back(target);
        return refused.count(name) != 0 ? FALSE : TRUE;
    }
    BOOL UnregisterDragDrop(SWND) override { return FALSE; }

    // Filled in step with `targets`, one entry in each per attempt. A test that clears only this
    // list between walks can no longer pair the two by index.
    std::vector<std::wstring> registered;
    std::vector<IDropTarget*> targets;
    std::set<std::wstring> refused;
};

// root
//   a
//   b
//     b1
//     b2
//       b21
//   c
const wchar_t kTree[] =
    L"<window name='a'/>"
    L"<window name='b'><window name='b1'/><window name='b2'><window name='b21'/></window></window>"
    L"<window name='c'/>";

// Six named widgets plus the root. e2 and rich sit inside box, so a walk that stopped at the first
// level would miss them; rich, plain, box and btn are the controls that must keep their menus.
const char kEditsLayout[] =
    "<SOUI name='page' width='300' height='200'><root>"
    "<edit name='e1' pos='0,0' size='100,30'/>"
    "<window name='box' pos='0,40' size='300,100'>"
    "<edit name='e2' pos='0,40' size='100,30'/>"
    "<richedit name='rich' pos='110,40' size='100,30'/>"
    "<window name='plain' pos='220,40' size='60,30'/>"
    "</window>"
    "<button name='btn' pos='0,150' size='60,30'/>"
    "</root></SOUI>";

class WindowTreeUtilsTest : public ::testing::Test {
protected:
    // The root receives the address of `container`, so the fixture must keep the container alive
    // for as long as the root.
    WindowTreeUtilsTest() {
        m_root->SetName(L"root");
        m_root->SetContainer(&container);
    }
    SWindow& Root() { return *m_root; }

    uikit_testing::KitTestApp kit;
    RecordingContainer container;
    // A member of the fixture, so it outlives the hosts, which are locals of the tests, and its
    // count can still be read after a host is destroyed.
    testing_support::CountingDropTarget target;

private:
    // Declared last and therefore destroyed first, while the container and the kit still exist.
    std::unique_ptr<SWindow> m_root = std::make_unique<SWindow>();
};

// Whether the widget's context menu is cancelled when it asks for one.
bool MenuCancelled(SWindow* w) { return w->FireCtxMenu(w->GetWindowRect().CenterPoint()) != FALSE; }

}  // namespace

TEST_F(WindowTreeUtilsTest, RegistersEveryWindowOnceLeavesBeforeParentsSiblingsInOrder) {
    ASSERT_TRUE(Root().CreateChildrenFromXml(kTree));
    EXPECT_TRUE(RegisterDropTargetTree(&Root(), &target));
    // Under b the walk takes b1, then b2's child b21, then b2, and only then b itself. Comparing
    // the whole list also catches a window registered twice.
    EXPECT_EQ(container.registered,
              (std::vector<std::wstring>{L"a", L"b1", L"b21", L"b2", L"b", L"c", L"root"}));
    for (IDropTarget* t : container.targets) EXPECT_EQ(t, &target);
}

TEST_F(WindowTreeUtilsTest, AWindowWithoutChildrenRegistersOnlyItself) {
    EXPECT_TRUE(RegisterDropTargetTree(&Root(), &target));
    EXPECT_EQ(container.registered, std::vector<std::wstring>{L"root"});
    EXPECT_FALSE(RegisterDropTargetTree(nullptr, &target));
}

TEST_F(WindowTreeUtilsTest, TheResultIsTheRootsRegistration) {
    ASSERT_TRUE(Root().CreateChildrenFromXml(kTree));
    const struct {
        std::set<std::wstring> refused;
        BOOL want;
    } kCases[] = {
        {{}, TRUE},
        {{L"b21", L"c"}, TRUE},  // children failing do not count
        {{L"root"}, FALSE},
        {{L"a", L"root"}, FALSE},
    };
    // The root registers last and its answer is the one returned, so refusing b21 and c still
    // gives TRUE, while refusing the root gives FALSE whatever the others said.
    for (const auto& c : kCases) {
        container.refused = c.refused;
        // Emptied for each case, so the size below counts one walk.
        container.registered.clear();
        EXPECT_EQ(RegisterDropTargetTree(&Root(), &target), c.want);
        EXPECT_EQ(container.registered.size(), 7u);  // the walk goes on after a refusal
    }
}

TEST_F(WindowTreeUtilsTest, AHostKeepsTheTargetForEveryWidgetOfThePage) {
    kit.AddXml("layout", "page", kEditsLayout);
    SHostWnd host(L"LAYOUT:page");
    ASSERT_NE(host.Create(), nullptr);
    EXPECT_TRUE(RegisterDropTargetTree(host.GetRoot(), &target));
    for (const wchar_t* name : {L"e1", L"box", L"e2", L"rich", L"plain", L"btn"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host.GetDropTarget(host.FindChildByName(name)->GetSwnd()), &target);
    }
    EXPECT_EQ(host.GetDropTarget(host.GetRoot()->GetSwnd()), &target);
    // One reference for each registered widget: the six named ones and the root. DestroyWindow
    // must give them all back while the host object itself still exists.
    EXPECT_EQ(target.refs, 7u);
    host.DestroyWindow();
    EXPECT_EQ(target.refs, 0u);
}

TEST_F(WindowTreeUtilsTest, OnlyEditsLoseTheirContextMenuAnEditWithChildrenToo) {
    kit.AddXml("layout", "page", kEditsLayout);
    SHostWnd host(L"LAYOUT:page");
    ASSERT_NE(host.Create(), nullptr);
    SWindow* e2 = host.FindChildByName(L"e2");
    // A plain child below an edit tests both directions: having children must not exempt e2 from
    // the hook, and the hook on e2 must not spread to the child.
    auto* inner = new SWindow();
    inner->SetName(L"inner");
    e2->InsertChild(inner);

    HookEditControls(host.GetRoot());
    HookEditControls(host.GetRoot());  // hooking again adds nothing
    const struct {
        const wchar_t* name;
        bool cancelled;
    } kCases[] = {
        {L"e1", true}, {L"e2", true}, {L"inner", false}, {L"rich", false},
        {L"plain", false}, {L"box", false}, {L"btn", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SWindow* w = host.FindChildByName(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(MenuCancelled(w), c.cancelled);
    }
    EXPECT_FALSE(MenuCancelled(host.GetRoot()));

    // A right click in an edit ends with the menu cancelled; a plain window keeps its menu.
    for (const auto& c : {kCases[0], kCases[4]}) {
        // The two picked cases are e1, an edit, and plain, an ordinary window.
        SCOPED_TRACE(c.name);
        SWindow* w = host.FindChildByName(c.name);
        std::vector<BOOL> seen;
        // Subscribed after HookEditControls, this slot sees the cancel flag as the hook left it
        // and changes nothing itself. Comparing the whole vector also shows that the event fired
        // exactly once.
        w->SubscribeEvent(EVT_CTXMENU, FunctorSlot([&seen](EventArgs* e) {
            seen.push_back(static_cast<EventCtxMenu*>(e)->bCancel);
            return false;
        }));
        // The widget's rectangle is used in the host's client coordinates, which mouse messages
        // carry, so the centre is packed without conversion.
        const CPoint at = w->GetWindowRect().CenterPoint();
        PostMessageW(host.GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        PostMessageW(host.GetHwnd(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        // Posted messages only wait in the queue until they are pumped. That has to happen within
        // this pass, because the slot writes to the local `seen` by reference.
        win32::PumpPending();
        EXPECT_EQ(seen, std::vector<BOOL>{c.cancelled ? TRUE : FALSE});
    }
}

TEST_F(WindowTreeUtilsTest, MarkEventHandledCancelsAContextMenuAndLeavesOtherEventsAlone) {
    EventCtxMenu ctx(&Root());
    EXPECT_TRUE(MarkEventHandled(&ctx));
    EXPECT_TRUE(ctx.bCancel);
    // This is a different event type, so a handler that cast it to EventCtxMenu without looking
    // would write its flag into the wrong object.
    EventCmd cmd(&Root());
    EXPECT_TRUE(MarkEventHandled(&cmd));
}
