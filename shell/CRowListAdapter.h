#pragma once
// The list adapter the feature pages share: the rows (ConvertRowList), the row count, the column
// names ("col1" ...), reordering, the empty state and the header's count, and the row buttons
// every list has: start or stop, open the output, remove. The page's adapter derives from it and
// draws its rows (getView), reading each row's state through the hooks below.
// Made with new by the page, held by the list view's reference. UI thread, except the rows'
// Add, which the page's loader calls on the loading dialog's thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CDlgModalStack.h"
#include "CPIControler.h"
#include "CPageBatchRun.h"
#include "ConvertRowList.h"
#include "PageActions.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "SMcAdapterBaseEx.h"
#include "WideFormat.h"

template <class Item>
class CRowListAdapter : public SOUI::SMcAdapterBaseEx {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Widgets = ListStateWidgets;

    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    // `runningWorkers`: the controller's manager's count, for the busy mask after a row's stop;
    // may be null.
    CRowListAdapter(const Widgets& widgets, CPIControler<Item>* controller, const std::atomic<int>* runningWorkers)
        : m_widgets(widgets), m_controller(controller), m_runningWorkers(runningWorkers) {}

    int getCount() override { return rows.Count(); }
    SOUI::SStringW GetColumnName(int iCol) const override { return win32::FormatW(L"col%d", iCol + 1).c_str(); }
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override {
        if (rows.Count() == 0) return true;
        rows.Move(dropIndex, selection);
        return true;
    }

    // A queued or running row is stopped first and lets go of the list; its worker finishes with
    // its own reference. The last row going shows the empty state.
    void RemoveItem(int row) {
        const ItemPtr item = rows.At(row);
        if (!item) return;
        const int state = StartState(*item);
        if (IsBusyState(state) && m_controller != nullptr) m_controller->StartOrCancelItem(item, state);
        rows.RemoveAt(row);
        if (rows.Count() == 0) {
            ShowEmptyListUi();
        } else {
            notifyDataSetChanged();
        }
        UpdateHeaderText();
    }
    // Releases every row; cancels nothing (the page calls it only while nothing runs).
    void RemoveAll() {
        rows.RemoveAll();
        ShowEmptyListUi();
        UpdateHeaderText();
        notifyDataSetChanged();
    }
    void UpdateHeaderText() { SetListHeaderText(m_widgets, rows.Count()); }
    void ShowEmptyListUi() { ShowListState(m_widgets, false); }
    // The translated "   文件名称（%d）", or "   文件名称" for an empty list.
    static std::wstring HeaderText(int count) { return ListHeaderText(count); }
    const Widgets& GetWidgets() const { return m_widgets; }

    ConvertRowList<Item> rows;

protected:
    // The state the row's start button hands the controller (0 idle, 2 ended: start; else stop).
    virtual int StartState(const Item& item) const = 0;
    // The row's output, read under its lock; empty while there is none.
    virtual std::wstring OutputOf(const Item& item) const = 0;
    static bool IsBusyState(int state) { return state != 0 && state != 2; }

    // The start, open and remove buttons of a row panel answer here.
    void BindRowButtons(SOUI::SItemPanel* panel, const wchar_t* start, const wchar_t* open, const wchar_t* remove) {
        Bind(panel, start, &CRowListAdapter::StartRowClicked);
        Bind(panel, open, &CRowListAdapter::OpenOutputLocationClicked);
        Bind(panel, remove, &CRowListAdapter::RemoveRowClicked);
    }
    template <class Adapter>
    static void Bind(SOUI::SItemPanel* panel, const wchar_t* name, bool (Adapter::*handler)(SOUI::EventArgs*),
                     Adapter* self) {
        // The kit keeps one subscription per handler, so a reused panel never fires twice.
        if (SOUI::SWindow* button = panel->FindChildByName(name, -1); button != nullptr) {
            button->SubscribeEvent(SOUI::EventCmd::EventID, SOUI::MemberFunctionSlot<Adapter>(handler, self));
        }
    }

    Widgets m_widgets;
    CPIControler<Item>* m_controller;
    const std::atomic<int>* m_runningWorkers;

private:
    void Bind(SOUI::SItemPanel* panel, const wchar_t* name, bool (CRowListAdapter::*handler)(SOUI::EventArgs*)) {
        Bind<CRowListAdapter>(panel, name, handler, this);
    }

    bool StartRowClicked(SOUI::EventArgs* pEvt) {
        const int row = RowOfSender(pEvt);
        const ItemPtr item = rows.At(row);
        if (!item || m_controller == nullptr) return false;
        const int state = StartState(*item);
        m_controller->StartOrCancelItem(item, state);
        notifyItemDataChanged(row);
        if (IsBusyState(state) && m_runningWorkers != nullptr && m_runningWorkers->load() != 0) {
            CPageBatchRun::MaskForOneSecond();
        }
        return true;
    }
    bool OpenOutputLocationClicked(SOUI::EventArgs* pEvt) {
        const ItemPtr item = rows.At(RowOfSender(pEvt));
        if (!item) return false;
        OpenOutputOrToast(CDlgModalStack::Instance().GetTopOwner(), OutputOf(*item));
        return true;
    }
    bool RemoveRowClicked(SOUI::EventArgs* pEvt) {
        const ItemPtr item = rows.At(RowOfSender(pEvt));
        if (!item) return false;
        if (IsBusyState(StartState(*item))) {
            ShowBusyTip();
            return false;
        }
        if (!AskRemoveRow()) return false;
        // The box ran a message loop: find the item's row again.
        const std::vector<ItemPtr> now = rows.Snapshot();
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == item) {
                RemoveItem(static_cast<int>(i));
                return true;
            }
        }
        return false;
    }
};
