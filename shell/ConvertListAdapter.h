#pragma once
// The file list of a feature page as the PDF-family pages share it: the rows (a ConvertRowList
// of the feature's items, shared with their missions), the header's row count, the switch to the
// drop area when the last row goes, moving rows, and the row buttons every such list has (start
// or cancel, open the output, remove). The feature's adapter derives from it, draws its own
// columns in getView and adds its own buttons.
// Made with new by the page, held by the list view's reference. UI thread, except the rows' Add,
// which the page's loader calls on the loading dialog's thread (the rows are under one lock).
//
// Controller: the feature's controller (StartOrCancelItem(item, state), manager.runningWorkers).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CPageBatchRun.h"
#include "ConvertPageActions.h"
#include "ConvertRowList.h"
#include "ConvertRowLook.h"
#include "SCtrlHeaderCtrl.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "SMcAdapterBaseEx.h"
#include "WideFormat.h"

// The widgets the empty state switches, and the page's header; any may be null.
struct ConvertListWidgets {
    SOUI::SWindow* dropFile = nullptr;    // btnDropfile
    SOUI::SWindow* empty = nullptr;       // btnEmpty
    SOUI::SWindow* fileList = nullptr;    // divFileList
    SOUI::SWindow* paramPanel = nullptr;  // the page's settings column
    SOUI::SCtrlHeaderCtrl* header = nullptr;
};

template <class Item, class Controller>
class ConvertListAdapter : public SOUI::SMcAdapterBaseEx {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Widgets = ConvertListWidgets;

    // `controller` starts and cancels single rows; may be null (no row is started then).
    ConvertListAdapter(const Widgets& widgets, Controller* controller) : m_widgets(widgets), m_controller(controller) {}

    int getCount() override { return rows.Count(); }
    // "col1", "col2", ...: the row template's column windows.
    SOUI::SStringW GetColumnName(int iCol) const override { return win32::FormatW(L"col%d", iCol + 1).c_str(); }
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override {
        if (rows.Count() == 0) return true;
        rows.Move(dropIndex, selection);
        return true;
    }

    // A row whose item is working is cancelled first. The last row going shows the empty state.
    void RemoveItem(int row) {
        const ItemPtr item = rows.At(row);
        if (!item) return;
        // Cancelled before it leaves the list: the worker finishes with its own reference.
        if (item->stage.load() == StageWorking && m_controller != nullptr) {
            m_controller->StartOrCancelItem(item, MissionActive);
        }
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
    void UpdateHeaderText() {
        if (m_widgets.header != nullptr) m_widgets.header->SetFirstItemText(HeaderText(rows.Count()).c_str());
    }
    void ShowEmptyListUi() { ShowEmptyList(m_widgets.dropFile, m_widgets.empty, m_widgets.fileList, m_widgets.paramPanel); }
    // The translated "   文件名称（%d）", or "   文件名称" for an empty list.
    static std::wstring HeaderText(int count) { return ListHeaderText(count); }

    ConvertRowList<Item> rows;

protected:
    // What a row shows of its item's run, read under the item's mutex.
    struct RowState {
        int stage = StageIdle;
        int missionState = MissionNone;
        double progress = 0.0;
        int errorCode = 0;
        std::wstring errorText;
    };

    // getView's shared start: the panel built from the template on first use, the file name
    // (the full path as its tip) and size, the row number as the panel's user data, and the
    // start, open and remove buttons bound. Null when the row or the panel is missing.
    ItemPtr BeginRow(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) {
        const ItemPtr item = rows.At(position);
        if (!item || pItem == nullptr) return nullptr;
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        SetRowText(pItem, L"itemFileName", item->fileName);
        if (SOUI::SWindow* name = FindInRow(pItem, L"itemFileName"); name != nullptr) {
            name->SetToolTipText(item->sourcePath.c_str());
        }
        SetRowText(pItem, L"itemSize", item->sizeText);
        pItem->SetUserData(static_cast<ULONG_PTR>(position));
        BindRowButton(pItem, L"btn_lvopenfiledir", &ConvertListAdapter::OnRowOpen);
        BindRowButton(pItem, L"btnLvRemove", &ConvertListAdapter::OnRowRemove);
        BindRowButton(pItem, L"btnLvStart", &ConvertListAdapter::OnRowStartOrCancel);
        return item;
    }
    static RowState ReadRowState(const Item& item) {
        RowState state;
        std::lock_guard<std::mutex> lock(item.itemMutex);
        state.stage = item.stage.load();
        state.missionState = item.missionState.load();
        state.progress = item.progress.load();
        state.errorCode = item.errorCode;
        state.errorText = item.errorText;
        return state;
    }
    static void ApplyRowState(SOUI::SWindow* pItem, const RowState& state) {
        ApplyRowLook(pItem, RowLookFor(state.stage, state.missionState, state.progress, state.errorCode, state.errorText));
    }

    // The kit keeps one subscription per handler, so a reused panel never fires twice.
    template <class Self>
    void BindRowButton(SOUI::SWindow* pItem, const wchar_t* name, bool (Self::*handler)(SOUI::EventArgs*)) {
        if (SOUI::SWindow* b = FindInRow(pItem, name); b != nullptr) {
            b->SubscribeEvent(SOUI::EventCmd::EventID, SOUI::MemberFunctionSlot<Self>(handler, static_cast<Self*>(this)));
        }
    }
    static SOUI::SWindow* FindInRow(SOUI::SWindow* pItem, const wchar_t* name) { return pItem->FindChildByName(name, -1); }
    static void SetRowText(SOUI::SWindow* pItem, const wchar_t* name, const std::wstring& text) {
        if (SOUI::SWindow* w = FindInRow(pItem, name); w != nullptr) w->SetWindowText(text.c_str());
    }

    Widgets m_widgets;
    Controller* m_controller;

private:
    bool OnRowStartOrCancel(SOUI::EventArgs* pEvt) {
        const int row = RowOfEventSender(pEvt);
        const ItemPtr item = rows.At(row);
        if (!item || m_controller == nullptr) return false;
        const int state = item->missionState.load();
        m_controller->StartOrCancelItem(item, state);
        notifyDataSetChanged();
        const bool cancelled = state != MissionNone && state != MissionEnded;
        if (cancelled && m_controller->manager.runningWorkers.load() != 0) CPageBatchRun::MaskForOneSecond();
        return true;
    }
    bool OnRowOpen(SOUI::EventArgs* pEvt) {
        const ItemPtr item = rows.At(RowOfEventSender(pEvt));
        if (!item) return false;
        OpenRowOutput(*item);
        return true;
    }
    bool OnRowRemove(SOUI::EventArgs* pEvt) {
        const ItemPtr item = rows.At(RowOfEventSender(pEvt));
        if (!item || !ConfirmRowRemoval(*item)) return false;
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
