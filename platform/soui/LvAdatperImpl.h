#pragma once
// The common part of list adapters over interface T (ILvAdapter or one derived from it): the
// registered observers and the notifications, and the answers of an adapter with one view
// type. A concrete adapter supplies getCount and getView.

#include <algorithm>
#include <vector>

#include "SItemPanel.h"

namespace SOUI {

template <class T>
class LvAdatperImpl : public T {
public:
    LvAdatperImpl() = default;
    ~LvAdatperImpl() override {
        for (ILvDataSetObserver* o : m_observers) o->Release();
    }
    LvAdatperImpl(const LvAdatperImpl&) = delete;
    LvAdatperImpl& operator=(const LvAdatperImpl&) = delete;

    void registerDataSetObserver(ILvDataSetObserver* observer) override {
        if (observer == nullptr || IsRegistered(observer)) return;
        m_observers.push_back(observer);
        observer->AddRef();
    }
    void unregisterDataSetObserver(ILvDataSetObserver* observer) override {
        auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end()) return;
        m_observers.erase(it);
        observer->Release();
    }

    // Observers are called on a copy: one may unregister itself while it is told.
    void notifyDataSetChanged() {
        for (ILvDataSetObserver* o : Snapshot()) o->onChanged();
    }
    void notifyDataSetInvalidated() {
        for (ILvDataSetObserver* o : Snapshot()) o->onInvalidated();
    }
    void notifyItemDataChanged(int iItem) {
        for (ILvDataSetObserver* o : Snapshot()) o->onItemChanged(iItem);
    }

    int getItemViewType(int position, DWORD /*dwState*/) override { return getItemViewType(position); }
    virtual int getItemViewType(int /*position*/) { return 0; }
    int getViewTypeCount() override { return 1; }
    CSize getViewDesiredSize(int /*position*/, SItemPanel* pItem, const CRect& rcContainer) override {
        return pItem->GetDesiredSize(rcContainer.Width(), rcContainer.Height());
    }
    bool isEmpty() override { return this->getCount() <= 0; }
    ULONG_PTR getItemData(int /*position*/) override { return 0; }
    SStringW getItemDesc(int /*position*/) override { return SStringW(); }
    void InitByTemplate(pugi::xml_node /*xmlTemplate*/) override {}

    bool IsRegistered(const ILvDataSetObserver* observer) const {
        return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
    }

private:
    std::vector<ILvDataSetObserver*> Snapshot() const { return m_observers; }

    std::vector<ILvDataSetObserver*> m_observers;  // one reference each, registration order
};

}  // namespace SOUI
