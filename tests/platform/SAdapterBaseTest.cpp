/*
 * Checks how a list adapter keeps and notifies its observers, and the defaults that the two
 * adapter bases give. Observers write to a shared log, so a test can compare who was told, what
 * and in which order. Objects are counted by reference and start at one: the test gives back its
 * own reference with Release, while the adapter holds another for as long as an observer is
 * registered.
 */
#include "SAdapterBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountAdapter.h"
#include "SMcAdapterBase.h"

using namespace SOUI;
using testing_support::CountAdapter;

namespace {

// Writes what it is told to a shared log, tagged with its name.
class LogObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    // The log is borrowed, so the vector must outlive the observer.
    LogObserver(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void onChanged() override { m_log->push_back(m_name + ":changed"); }
    void onInvalidated() override { m_log->push_back(m_name + ":invalidated"); }
    void onItemChanged(int iItem) override { m_log->push_back(m_name + ":item" + std::to_string(iItem)); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

TEST(SAdapterBase, NotifiesEveryObserverOnceInRegistrationOrder) {
    std::vector<std::string> log;
    auto* adapter = new CountAdapter(3);
    auto* a = new LogObserver("a", &log);
    auto* b = new LogObserver("b", &log);
    adapter->registerDataSetObserver(a);
    adapter->registerDataSetObserver(b);
    // A second registration neither adds a call nor moves a to the end, so a single unregister is
    // enough to remove it.
    adapter->registerDataSetObserver(a);  // already there
    adapter->notifyDataSetChanged();
    adapter->notifyDataSetInvalidated();
    adapter->notifyItemDataChanged(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:changed", "b:changed", "a:invalidated", "b:invalidated", "a:item2",
                                             "b:item2"}));

    log.clear();
    adapter->unregisterDataSetObserver(a);
    adapter->unregisterDataSetObserver(a);  // absent: nothing
    adapter->notifyDataSetChanged();
    EXPECT_EQ(log, std::vector<std::string>{"b:changed"});
    adapter->Release();
    a->Release();
    b->Release();
}

// The count of a runs 1, 2 on registering, still 2 on the repeat, 1 on unregistering, 2 again,
// then 1 once the adapter is gone. An extra reference would leak the observer and a missing one
// would free it too early.
TEST(SAdapterBase, HoldsOneReferencePerRegisteredObserverAndDropsThemAtTheEnd) {
    std::vector<std::string> log;
    auto* adapter = new CountAdapter(0);
    auto* a = new LogObserver("a", &log);
    EXPECT_EQ(a->GetRefCount(), 1);
    adapter->registerDataSetObserver(a);
    adapter->registerDataSetObserver(a);
    EXPECT_EQ(a->GetRefCount(), 2);
    adapter->unregisterDataSetObserver(a);
    EXPECT_EQ(a->GetRefCount(), 1);
    adapter->registerDataSetObserver(a);
    EXPECT_EQ(adapter->Release(), 0);  // ends the adapter, which lets go of the observer
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->Release(), 0);
}

// An observer that leaves while it is told: the others are still told.
class LeavingObserver : public LogObserver {
public:
    // The adapter holds a reference to its observers, but this pointer back takes none, so the
    // adapter must still be alive when the observer is told.
    LeavingObserver(ILvAdapter* adapter, std::vector<std::string>* log) : LogObserver("leaving", log), m_adapter(adapter) {}
    void onChanged() override {
        LogObserver::onChanged();
        // Comes last because unregistering drops the adapter's reference, and if that were the
        // final one, this object would be gone.
        m_adapter->unregisterDataSetObserver(this);
    }

private:
    ILvAdapter* m_adapter;
};

TEST(SAdapterBase, AnObserverMayUnregisterWhileNotified) {
    std::vector<std::string> log;
    auto* adapter = new CountAdapter(1);
    auto* leaving = new LeavingObserver(adapter, &log);
    auto* b = new LogObserver("b", &log);
    adapter->registerDataSetObserver(leaving);
    adapter->registerDataSetObserver(b);
    // The count is now 3: the test's own, the adapter's and this one. Unregistering inside the
    // callback takes it to 2, so the first Release below gives 1 and the second ends the object.
    leaving->AddRef();  // keep it alive past its unregistering
    adapter->notifyDataSetChanged();
    adapter->notifyDataSetChanged();
    // The first round must still reach b although the list shrank during it; the second finds b
    // alone.
    EXPECT_EQ(log, (std::vector<std::string>{"leaving:changed", "b:changed", "b:changed"}));
    adapter->Release();
    EXPECT_EQ(leaving->Release(), 1);
    leaving->Release();
    b->Release();
}

TEST(SAdapterBase, DefaultsOfASingleViewTypeAdapter) {
    auto* adapter = new CountAdapter(0);
    EXPECT_TRUE(adapter->isEmpty());
    adapter->SetCount(2);
    EXPECT_FALSE(adapter->isEmpty());
    EXPECT_EQ(adapter->getViewTypeCount(), 1);
    // The hover and check states do not affect the view type, which is 0 to match the single type
    // counted above.
    EXPECT_EQ(adapter->getItemViewType(1, WndState_Hover | WndState_Check), 0);
    EXPECT_EQ(adapter->getItemData(1), 0u);
    EXPECT_TRUE(adapter->getItemDesc(1).IsEmpty());
    adapter->Release();
}

// Supplies just the item count, the view and the column names, so the visibility and sorting
// tested below come from the base class.
class Columns : public SMcAdapterBase {
public:
    int getCount() override { return 0; }
    void getView(int, SItemPanel*, pugi::xml_node) override {}
    SStringW GetColumnName(int iCol) const override { return iCol == 0 ? L"name" : L"size"; }
};

TEST(SMcAdapterBase, ShowsEveryColumnAndDoesNotSort) {
    auto* adapter = new Columns;
    UINT flags[2] = {1, 2};
    EXPECT_TRUE(adapter->IsColumnVisible(1));
    EXPECT_FALSE(adapter->OnSort(0, flags, 2));
    // The sort flags belong to the caller and must stay as they were when the adapter declines to
    // sort.
    EXPECT_EQ(flags[1], 2u);
    EXPECT_EQ(adapter->GetColumnName(1), SStringW(L"size"));
    adapter->Release();
}

}  // namespace
