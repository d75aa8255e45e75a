/*
 * Calls the drop target's COM methods directly, in the order a drag would, and checks what becomes
 * of them: the owner's callbacks, the return codes and the effect reported to the source.
 * RecordingOwner keeps the calls and the drop points, and small data objects play a source with
 * files, without files, or with a list that cannot be locked. Reference counting, QueryInterface
 * and the lock held on the file list during a drop are covered as well.
 */
#include "CDropTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DropFileNames.h"
#include "SDropFilesDataObject.h"
#include "SUnknownImpl.h"

using SOUI::SComPtr;
using SOUI::SDropFilesDataObject;
using SOUI::SStringW;

// Needed to compare vectors of points. It sits outside the unnamed namespace, beside POINTL, so
// that lookup by argument type finds it from within std::vector and gtest.
static bool operator==(const POINTL& a, const POINTL& b) { return a.x == b.x && a.y == b.y; }

namespace {

// Logs its calls with the drop point it finds at each, and the names of a dropped list.
class RecordingOwner : public IFileDropHandler {
public:
    void OnDrop(HDROP hDrop) override {
        calls.push_back(hDrop == nullptr ? "drop null" : "drop");
        // The target sets lastDropPoint before it calls the owner, so each entry is the point of
        // that very call.
        points.push_back(lastDropPoint);
        if (hDrop == nullptr) return;
        files = testing_support::DropFileNames(hDrop);
        // Locked once by the target while the owner reads it.
        locked = GlobalUnlock(hDrop) == FALSE && GetLastError() == ERROR_SUCCESS;
        // The unlock above is a probe: FALSE with ERROR_SUCCESS means the count fell to zero, so
        // exactly one lock was held. Locking again restores the count for the target's own unlock.
        GlobalLock(hDrop);
    }
    void OnDragEnter() override {
        calls.push_back("enter");
        points.push_back(lastDropPoint);
    }
    // Adds no point, since a leave carries none; points can therefore be shorter than calls.
    void OnDragLeave() override { calls.push_back("leave"); }

    std::vector<std::string> calls;
    std::vector<POINTL> points;
    std::vector<std::wstring> files;
    bool locked = false;
};

// Data that offers nothing but text.
class TextOnlyData : public SOUI::SUnknownImpl<IDataObject> {
public:
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
};

// Data whose file list cannot be locked.
class UnlockableData : public SOUI::SUnknownImpl<IDataObject> {
public:
    // Reports success with a handle that was never allocated, so the target gets past GetData and
    // fails only when it tries to lock.
    HRESULT GetData(FORMATETC*, STGMEDIUM* medium) override {
        *medium = STGMEDIUM{TYMED_HGLOBAL, reinterpret_cast<void*>(0x7777), nullptr};
        return S_OK;
    }
};

// The SComPtr takes over the reference that comes with new instead of adding one, which is why
// releasing a queried pointer later leaves a count of 1.
SComPtr<CDropTarget> MakeTarget(IFileDropHandler* owner) { return SComPtr<CDropTarget>(new CDropTarget(owner)); }

}  // namespace

TEST(CDropTargetTest, AnswersOnlyIUnknownAndIDropTarget) {
    const SComPtr<CDropTarget> target = MakeTarget(nullptr);
    const GUID kDataObject{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const GUID kOther{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const struct {
        const char* what;
        GUID iid;
        HRESULT want;
    } kCases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IDropTarget", IID_IDropTarget, S_OK},
        {"IDataObject", kDataObject, E_NOINTERFACE},
        {"other", kOther, E_NOINTERFACE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null value so that a refusal can be seen to write null.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(target->QueryInterface(c.iid, &p), c.want);
        if (c.want != S_OK) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        // Both interfaces are answered with the same address, so the pointer for IUnknown is
        // compared as an IDropTarget too.
        EXPECT_EQ(p, static_cast<IDropTarget*>(target.get()));
        // The answer holds a reference of its own.
        EXPECT_EQ(target->Release(), 1u);
    }
    EXPECT_EQ(target->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(CDropTargetTest, TheLastReleaseDeletesItWhileAnyHolderKeepsItAlive) {
    // The owner outlives the target; a deleted target would be seen calling nobody.
    RecordingOwner owner;
    auto* target = new CDropTarget(&owner);  // the creator's reference
    EXPECT_EQ(target->AddRef(), 2u);         // a registration's
    EXPECT_EQ(target->Release(), 1u);        // the creator lets go
    DWORD effect = DROPEFFECT_NONE;
    // Null data is enough for an enter to reach the owner, so the logged call shows that the
    // object survived its creator's release.
    EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{1, 2}, &effect), S_OK);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"enter"});
    EXPECT_EQ(target->Release(), 0u);  // deleted here; the sanitizer builds check it
}

TEST(CDropTargetTest, EveryDragIsACopyAndTheOwnerSeesEnterLeaveAndDropPoints) {
    RecordingOwner owner;
    const SComPtr<CDropTarget> target = MakeTarget(&owner);
    const SComPtr<SDropFilesDataObject> data =
        SDropFilesDataObject::Create(std::vector<SStringW>{L"/tmp/a.pdf", L"/tmp/b c.png"});

    // Copy is left out of the allowed effects on purpose: the target writes it whatever the source
    // offered.
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(target->DragEnter(data.get(), MK_LBUTTON, POINTL{10, 20}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Set back before the call, or the copy from the enter would satisfy the next check.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{30, 40}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_EQ(target->DragEnter(data.get(), 0, POINTL{50, 60}, &effect), S_OK);
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(0, POINTL{70, 80}, &effect), S_OK);
    EXPECT_EQ(target->Drop(data.get(), 0, POINTL{90, 100}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);

    // The first drag ends in a leave and the second in a drop, with no leave around the drop. The
    // two DragOver calls do not reach the owner at all.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"enter", "leave", "enter", "drop"}));
    // The points of the enters and the drop, never a DragOver's.
    EXPECT_EQ(owner.points, (std::vector<POINTL>{{10, 20}, {50, 60}, {90, 100}}));
    EXPECT_EQ(owner.lastDropPoint, (POINTL{90, 100}));
    EXPECT_EQ(owner.files, (std::vector<std::wstring>{L"/tmp/a.pdf", L"/tmp/b c.png"}));
    EXPECT_TRUE(owner.locked);
}

TEST(CDropTargetTest, DataWithoutAFileListReachesTheOwnerAsANullDrop) {
    RecordingOwner owner;
    const SComPtr<CDropTarget> target = MakeTarget(&owner);
    const SComPtr<TextOnlyData> text(new TextOnlyData());
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(text.get(), 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);  // the copy cursor all the way
    effect = DROPEFFECT_MOVE;
    // The drop is answered as not done, yet the owner is still called, so the enter it heard
    // before gets its closing call.
    EXPECT_EQ(target->Drop(text.get(), 0, POINTL{5, 6}, &effect), S_FALSE);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);  // untouched on this path
    // A missing data object takes the same path as data without a list, and its point is still
    // recorded.
    EXPECT_EQ(target->Drop(nullptr, 0, POINTL{7, 8}, &effect), S_FALSE);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"enter", "drop null", "drop null"}));
    EXPECT_EQ(owner.points.back(), (POINTL{7, 8}));
}

TEST(CDropTargetTest, AListThatCannotBeLockedEndsTheDropWithoutTheOwner) {
    RecordingOwner owner;
    const SComPtr<CDropTarget> target = MakeTarget(&owner);
    const SComPtr<UnlockableData> data(new UnlockableData());
    DWORD effect = DROPEFFECT_NONE;
    // Differs from data without a list: here GetData succeeded, and the owner gets no call at all,
    // not even a null drop.
    EXPECT_EQ(target->Drop(data.get(), 0, POINTL{1, 1}, &effect), S_FALSE);
    EXPECT_TRUE(owner.calls.empty());
}

TEST(CDropTargetTest, WithoutAnOwnerDragsAndDropsAreAcceptedAndTheListIsLeftUnlocked) {
    const SComPtr<CDropTarget> target = MakeTarget(nullptr);
    const SComPtr<SDropFilesDataObject> data = SDropFilesDataObject::Create(std::vector<SStringW>{L"/x"});
    DWORD effect = DROPEFFECT_NONE;
    EXPECT_EQ(target->DragEnter(data.get(), 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target->DragLeave(), S_OK);
    effect = DROPEFFECT_NONE;
    // Having no owner is no failure: the drop is still S_OK and a copy, unlike the two S_FALSE
    // paths above.
    EXPECT_EQ(target->Drop(data.get(), 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);

    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // Asks the data for its list once more, to look at the lock count the drop left behind.
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    ASSERT_NE(GlobalLock(medium.hGlobal), nullptr);
    // A lock left over by the target would keep the count above zero, and this would return TRUE.
    EXPECT_FALSE(GlobalUnlock(medium.hGlobal));  // this lock was the only one
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}
