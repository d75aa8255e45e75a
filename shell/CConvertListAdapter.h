#pragma once
// What the file lists of the pages with a mission manager share: the rows (ConvertRowList), the
// column names, reordering, removing rows with the page's empty state, the row buttons start or
// cancel, open the output and remove, and the status cell drawn from the item (ConvertRowLook).
// A list derives from it, draws its own columns in getView and names its header.
// Made with new by the page, held by the list view's reference. UI thread, except the rows'
// Add, which the page's loader calls on the loading dialog's thread (the rows are under one lock).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "CDlgModalStack.h"
#include "CPageBatchRun.h"
#include "ConvertRowList.h"
#include "ConvertRowLook.h"
#include "ConvertRowTraits.h"
#include "FileOps.h"
#include "SApplication.h"
#include "SDlgTipChina.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "SMcAdapterBaseEx.h"
#include "TextConvert.h"
#include "WideFormat.h"

namespace convert_list {

using SOUI::Tr;

inline SOUI::SWindow* Find(SOUI::SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

inline void SetText(SOUI::SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SOUI::SWindow* w = Find(panel, name); w != nullptr) w->SetWindowText(text.c_str());
}

inline bool PathExists(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(ToUtf8(path)), error);
}

// The title of the list header's first column: the translated "   文件名称（%d）", or
// "   文件名称" for an empty list.
inline std::wstring FileNameHeaderText(int count) {
    if (count == 0) return Tr(L"   文件名称").c_str();
    return win32::FormatW(Tr(L"   文件名称（%d）"), count);
}

}  // namespace convert_list

template <class Item, class Controller>
class CConvertListAdapter : public SOUI::SMcAdapterBaseEx {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Traits = ConvertRowTraits<Item>;

    // The widgets the empty state switches; any may be null.
    struct PanelWidgets {
        SOUI::SWindow* dropFile = nullptr;   // btnDropfile
        SOUI::SWindow* empty = nullptr;      // btnEmpty
        SOUI::SWindow* fileList = nullptr;   // divFileList
        SOUI::SWindow* rightPanel = nullptr; // the parameter panel
    };

    CConvertListAdapter(const PanelWidgets& panel, Controller* controller)
        : m_panel(panel), m_controller(controller) {}

    int getCount() override { return rows.Count(); }
    SOUI::SStringW GetColumnName(int iCol) const override { return win32::FormatW(L"col%d", iCol + 1).c_str(); }
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override {
        if (rows.Count() == 0) return true;
        rows.Move(dropIndex, selection);
        return true;
    }

    // The header's first title follows the row count.
    virtual void UpdateHeaderText() = 0;

    // A row whose item is working is cancelled first. The last row going shows the empty state.
    void RemoveItem(int row) {
        const ItemPtr item = rows.At(row);
        if (!item) return;
        // Cancelled before it leaves the list: the worker finishes with its own reference.
        if (Traits::IsWorking(*item) && m_controller != nullptr) {
            m_controller->StartOrCancelItem(item, MissionActive);
        }
        rows.RemoveAt(row);
        if (rows.Count() == 0) {
            ShowEmptyListUi();
        } else {
            notifyDataSetChanged();
        }
        UpdateHeaderText();
        if (m_onRowsRemoved) m_onRowsRemoved();
    }
    // Called after a row's own button started it.
    void SetRowStartHook(std::function<void()> hook) { m_onRowStarted = std::move(hook); }
    // Called after rows left the list.
    void SetRowsRemovedHook(std::function<void()> hook) { m_onRowsRemoved = std::move(hook); }
    // Releases every row; cancels nothing (the page calls it only while nothing runs).
    void RemoveAll() {
        rows.RemoveAll();
        ShowEmptyListUi();
        UpdateHeaderText();
        notifyDataSetChanged();
        if (m_onRowsRemoved) m_onRowsRemoved();
    }
    void ShowEmptyListUi() {
        if (m_panel.empty != nullptr) m_panel.empty->SetVisible(FALSE, TRUE);
        if (m_panel.fileList != nullptr) m_panel.fileList->SetVisible(FALSE, TRUE);
        if (m_panel.dropFile != nullptr) m_panel.dropFile->SetVisible(TRUE, TRUE);
        if (m_panel.rightPanel != nullptr) m_panel.rightPanel->EnableWindow(FALSE, TRUE);
    }

    ConvertRowList<Item> rows;

protected:
    // The row of the panel holding a row button; -1 when unknown.
    static int RowOfSender(SOUI::EventArgs* pEvt) {
        auto* window = SOUI::sobj_cast<SOUI::SWindow>(pEvt->sender);
        if (window == nullptr) return -1;
        while (window->GetParent() != nullptr) window = window->GetParent();
        return static_cast<int>(window->GetUserData());
    }

    // The file name with the source as its tooltip, the size, the row index as the panel's user
    // data, and the three row buttons' handlers.
    void FillCommonCells(SOUI::SItemPanel* pItem, int position, const Item& item) {
        using namespace SOUI;
        convert_list::SetText(pItem, L"itemFileName", item.fileName);
        if (SWindow* name = convert_list::Find(pItem, L"itemFileName"); name != nullptr) {
            name->SetToolTipText(RowSourcePath<Item>::Of(item).c_str());
        }
        convert_list::SetText(pItem, L"itemSize", item.sizeText);
        pItem->SetUserData(static_cast<ULONG_PTR>(position));
        // The kit keeps one subscription per handler, so a reused panel never fires twice.
        SubscribeRowButton(pItem, L"btn_lvopenfiledir", &CConvertListAdapter::OnRowOpen);
        SubscribeRowButton(pItem, L"btnLvRemove", &CConvertListAdapter::OnRowRemove);
        SubscribeRowButton(pItem, L"btnLvStart", &CConvertListAdapter::OnRowStartOrCancel);
    }

    template <class Adapter>
    void SubscribeRowButton(SOUI::SItemPanel* pItem, const wchar_t* name, bool (Adapter::*handler)(SOUI::EventArgs*)) {
        if (SOUI::SWindow* b = convert_list::Find(pItem, name); b != nullptr) {
            b->SubscribeEvent(SOUI::EventCmd::EventID,
                              SOUI::MemberFunctionSlot<Adapter>(handler, static_cast<Adapter*>(this)));
        }
    }

    // The status cell and the row buttons from the item's state, read once under its lock;
    // `underLock` reads further fields meanwhile. Returns the stage drawn.
    template <class ReadMore>
    int ApplyItemLook(SOUI::SItemPanel* pItem, const Item& item, ReadMore&& underLock) {
        int stage = StageIdle;
        int missionState = MissionNone;
        double progress = 0.0;
        int errorCode = 0;
        std::wstring errorText;
        {
            std::lock_guard<std::mutex> lock(item.itemMutex);
            underLock();
            stage = item.stage.load();
            missionState = item.missionState.load();
            progress = item.progress.load();
            errorCode = item.errorCode;
            errorText = item.errorText;
        }
        ApplyRowLook(pItem, RowLookFor(stage, missionState, progress, errorCode, errorText));
        return stage;
    }

    bool OnRowStartOrCancel(SOUI::EventArgs* pEvt) {
        const int row = RowOfSender(pEvt);
        const ItemPtr item = rows.At(row);
        if (!item || m_controller == nullptr) return false;
        const int state = Traits::StartState(*item);
        m_controller->StartOrCancelItem(item, state);
        notifyItemDataChanged(row);
        const bool cancelled = state != MissionNone && state != MissionEnded;
        // A queued row holds a worker until the 1045 it sends this thread is answered, so a start
        // that was not refused (the output folder) shows here as a running worker.
        if (!cancelled && m_controller->manager.runningWorkers.load() != 0 && m_onRowStarted) m_onRowStarted();
        if (cancelled && m_controller->manager.runningWorkers.load() != 0) CPageBatchRun::MaskForOneSecond();
        return true;
    }

    // A folder of outputs opens; a file is shown in its folder; a missing output gets the toast.
    bool OnRowOpen(SOUI::EventArgs* pEvt) {
        const ItemPtr item = rows.At(RowOfSender(pEvt));
        if (!item) return false;
        std::wstring output;
        {
            std::lock_guard<std::mutex> lock(Traits::Mutex(*item));
            output = item->outputPath;
        }
        if (convert_list::PathExists(output)) {
            CPageBatchRun::OpenOutput(CDlgModalStack::Instance().GetTopOwner(), output);
        } else {
            CPageBatchRun::ShowOutputMissing();
        }
        return true;
    }

    bool OnRowRemove(SOUI::EventArgs* pEvt) {
        const int row = RowOfSender(pEvt);
        const ItemPtr item = rows.At(row);
        if (!item) return false;
        const int state = Traits::StartState(*item);
        if (state != MissionNone && state != MissionEnded) {
            SOUI::SDlgTipChina tip(convert_list::Tr(L"提示"), convert_list::Tr(L"正在执行转换操作中！"),
                             convert_list::Tr(L"请在转换完成后再执行此操作。"), L"", convert_list::Tr(L"确认"), L"");
            tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
            return false;
        }
        SOUI::SDlgTipChina ask(convert_list::Tr(L"提示"), convert_list::Tr(L"是否从列表中移除该文件？"), L"", L"",
                         convert_list::Tr(L"确认"), convert_list::Tr(L"取消"));
        if (ask.DoModal(CDlgModalStack::Instance().GetTopOwner()) != 1) return false;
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

    PanelWidgets m_panel;
    Controller* m_controller;
    std::function<void()> m_onRowStarted;
    std::function<void()> m_onRowsRemoved;
};
