/*
 * Drags over a host window at known points and checks which widget's drop target is called, in
 * what order and with which screen coordinates. The host's dispatcher is registered for the native
 * window and passes calls on to the targets registered per widget. Two recording targets write
 * into one shared log, so the order of calls across them can be compared as well. Reference counts
 * on the targets and the dispatcher show who still holds them after a drag and after the window is
 * destroyed.
 */
#include "SDropTargetDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountingDropTarget.h"
#include "DropFileNames.h"
#include "KitTestApp.h"
#include "SHostWnd.h"
#include "SNativeDragSession.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// left holds leftChild and has a target; right and right2 share one; bare has none.
const char kDropTargetDispatcherLayout[] =
    "<SOUI name='drop' width='200' height='100'>"
    "<root>"
    "<window name='left' pos='0,0' size='100,100'><window name='leftChild' pos='10,10' size='30,30'/></window>"
    "<window name='right' pos='100,0' size='100,50'/>"
    "<window name='right2' pos='100,50' size='50,50'/>"
    "<window name='bare' pos='150,50' size='50,50'/>"
    "</root>"
    "</SOUI>";

// An origin away from (0,0) makes client and screen points differ: client (20,20) must reach a
// target as 320,220, so a skipped conversion shows up in the log.
constexpr int kHostX = 300;
constexpr int kHostY = 200;

// Logs "<name> <call> <x>,<y>" (screen points) into a log shared by several targets; a drop
// also logs the file names it finds.
class RecordingDropTarget : public testing_support::CountingDropTarget {
public:
    // The log is held by reference and must outlive the target.
    RecordingDropTarget(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        Log("enter", pt);
        return CountingDropTarget::DragEnter(data, keys, pt, effect);
    }
    HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
        Log("over", pt);
        return CountingDropTarget::DragOver(keys, pt, effect);
    }
    // Unlike the other calls, this one does not go on to the base class.
    HRESULT DragLeave() override {
        m_log.push_back(m_name + " leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        Log("drop", pt);
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // files changes only when a list is found, so after a drop without one it keeps what an
        // earlier drop left there.
        if (data != nullptr && data->GetData(&format, &medium) == S_OK) {
            files = testing_support::DropFileNames(static_cast<HDROP>(medium.hGlobal));
        }
        return CountingDropTarget::Drop(data, keys, pt, effect);
    }
    std::vector<std::wstring> files;

private:
    void Log(const char* call, POINTL pt) {
        m_log.push_back(m_name + " " + call + " " + std::to_string(pt.x) + "," + std::to_string(pt.y));
    }
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Gives left the target a, lets right and right2 share b, and leaves bare without one. The log is
// declared before the targets that refer to it, and the host after them, so the host goes first
// and its registrations cannot outlive the targets.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit.WriteRes("layout", "drop.xml", kDropTargetDispatcherLayout);
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, kHostX, kHostY, 0, 0), nullptr);
        ASSERT_TRUE(host.RegisterDragDrop(Swnd(L"left"), &a));
        ASSERT_TRUE(host.RegisterDragDrop(Swnd(L"right"), &b));
        // A second registration of the same target takes a second reference, which the count of 2
        // at the end of a drag relies on.
        ASSERT_TRUE(host.RegisterDragDrop(Swnd(L"right2"), &b));
        // Per-widget registrations alone receive nothing; this one connects the native window to
        // the dispatcher.
        ASSERT_EQ(RegisterDragDrop(host.GetHostHwnd(), host.GetDropTargetDispatcher()), S_OK);
    }
    SWND Swnd(const wchar_t* name) const { return host.FindChildByName(name)->GetSwnd(); }
    // "x,y" of a client point on the screen.
    static std::string Screen(int x, int y) { return std::to_string(kHostX + x) + "," + std::to_string(kHostY + y); }

    KitTestApp kit;
    std::vector<std::string> log;
    RecordingDropTarget a{"A", log};
    RecordingDropTarget b{"B", log};
    SHostWnd host{L"LAYOUT:drop"};
};

}  // namespace

TEST_F(DispatcherTest, ADropReachesTheTargetOfTheNearestAncestorWithOne) {
    DWORD effect = DROPEFFECT_NONE;
    // (20,20) lies in leftChild, which covers 10 to 40 both ways and has no target, so the search
    // goes up to left and finds a.
    EXPECT_EQ(SimulateDrop(host, CPoint(20, 20), std::vector<SStringW>{L"/tmp/one", L"/tmp/two"}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(log, (std::vector<std::string>{"A enter " + Screen(20, 20), "A drop " + Screen(20, 20)}));
    EXPECT_EQ(a.files, (std::vector<std::wstring>{L"/tmp/one", L"/tmp/two"}));

    // Without a file list the target still gets the drop, and finds no names.
    log.clear();
    EXPECT_EQ(SimulateDrop(host, CPoint(120, 10), std::nullopt, &effect), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"B enter " + Screen(120, 10), "B drop " + Screen(120, 10)}));
    EXPECT_TRUE(b.files.empty());
}

TEST_F(DispatcherTest, MovingBetweenTargetsLeavesTheOldOneAndEntersTheNew) {
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    SNativeDragSession drag(host.GetHostHwnd());
    // The steps form one continuous drag, so their order matters: what a step logs depends on
    // where the one before it ended. Going from (120,10) in right to (110,60) in right2 changes
    // the widget but not the target, so b gets "over" and not a leave and an enter. After bare,
    // which has no target, coming back to right is a fresh enter.
    const struct {
        CPoint pt;
        DWORD effect;
        std::vector<std::string> calls;
    } kSteps[] = {
        {CPoint(50, 50), DROPEFFECT_COPY, {"A enter " + Screen(50, 50)}},
        {CPoint(20, 20), DROPEFFECT_COPY, {"A over " + Screen(20, 20)}},  // a child without its own
        {CPoint(120, 10), DROPEFFECT_COPY, {"A leave", "B enter " + Screen(120, 10)}},
        {CPoint(110, 60), DROPEFFECT_COPY, {"B over " + Screen(110, 60)}},  // one target, one area
        {CPoint(170, 70), DROPEFFECT_NONE, {"B leave"}},                    // nobody takes drops here
        {CPoint(180, 80), DROPEFFECT_NONE, {}},
        {CPoint(130, 20), DROPEFFECT_COPY, {"B enter " + Screen(130, 20)}},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(std::to_string(step.pt.x) + "," + std::to_string(step.pt.y));
        // Keeps only this step's calls for the comparison, including none at all for the second
        // point inside bare.
        log.clear();
        EXPECT_EQ(drag.Over(step.pt, MK_LBUTTON, all), step.effect);
        EXPECT_EQ(log, step.calls);
    }
    log.clear();
    // Ends the drag for b, so the next move over right enters it again.
    drag.Leave();
    EXPECT_EQ(log, std::vector<std::string>{"B leave"});

    // A drop where the last move was not reported still enters the target under it first.
    log.clear();
    EXPECT_EQ(drag.Over(CPoint(130, 20), 0, all), DROPEFFECT_COPY);
    DWORD effect = all;
    // The last move was over right and the drop is in left, so b must be left before a is entered.
    // No leave follows the drop itself.
    EXPECT_EQ(drag.Drop(CPoint(60, 60), 0, all, std::vector<SStringW>{L"/f"}, &effect), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"B enter " + Screen(130, 20), "B leave", "A enter " + Screen(60, 60),
                                             "A drop " + Screen(60, 60)}));
    EXPECT_EQ(a.files, std::vector<std::wstring>{L"/f"});
    // The drag's references are given back: only the registrations hold the targets.
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 2u);
}

TEST_F(DispatcherTest, ADropWhereNoWidgetTakesDropsIsRefused) {
    // Starting from COPY shows that the refusal really writes NONE. The call still returns S_OK,
    // since a refused drop is not an error.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(SimulateDrop(host, CPoint(170, 70), std::vector<SStringW>{L"/f"}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_TRUE(log.empty());
}

TEST_F(DispatcherTest, AWindowWithoutARegisteredDispatcherTakesNoDrag) {
    // Without the native registration the drop fails with an error code, unlike a refusal by the
    // dispatcher; the widgets' targets are still registered but hear nothing.
    ASSERT_EQ(RevokeDragDrop(host.GetHostHwnd()), S_OK);
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(SimulateDrop(host, CPoint(20, 20), std::vector<SStringW>{L"/f"}, &effect), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_TRUE(log.empty());
}

TEST_F(DispatcherTest, TheRegistrationHoldsTheDispatcherUntilTheWindowDies) {
    IDropTarget* dispatcher = host.GetDropTargetDispatcher();
    void* p = nullptr;
    EXPECT_EQ(dispatcher->QueryInterface(IID_IDropTarget, &p), S_OK);
    EXPECT_EQ(p, dispatcher);
    // The query made it 3: the host's own, the window's registration and this one.
    EXPECT_EQ(dispatcher->Release(), 2u);  // the host's own and the window's registration
    host.DestroyWindow();
    // Destroying the window dropped its registration, leaving 1, so this adds up to 2.
    EXPECT_EQ(dispatcher->AddRef(), 2u);
    // The host owns it: even a count of 0 deletes nothing.
    EXPECT_EQ(dispatcher->Release(), 1u);
    EXPECT_EQ(dispatcher->Release(), 0u);
    // Restores the host's own reference, which the release to 0 had taken away.
    EXPECT_EQ(dispatcher->AddRef(), 1u);
    // Destroying the window also gave up the widget registrations, so a is no longer held.
    EXPECT_EQ(a.refs, 0u);
}
