#pragma once
// A feature page made of a file list, an output folder and a batch run over a mission manager,
// as the shell drives it: the list or the drop area, adding files (pickers, drops, the loading
// dialog's thread), clearing and leaving, the output-folder combo, the start button that starts
// or cancels the whole list, the one-second total progress, the reports of message 1045 and the
// wait for the workers when the window closes. The feature page derives from it, builds its
// adapter and adds its own parameters.
// Made once by the module registry; UI thread, except LoadFiles.
//
// Controller: the feature's controller (manager.runningWorkers, settings.outputdir,
// settings.outputType, settings.Save(), StartAll(rows)). Adapter: the feature's list adapter (an
// SMcAdapterBaseEx with ItemPtr, `rows`, a ConvertRowList, and RemoveAll, UpdateHeaderText).

#include <memory>
#include <string>
#include <vector>

#include "BatchProgress.h"
#include "CDropTarget.h"
#include "CPageBatchRun.h"
#include "CPageOutputFolder.h"
#include "ConvertPageActions.h"
#include "EventCBSelChanging.h"
#include "FileListLoad.h"
#include "IFileDropHandler.h"
#include "IModulePart.h"
#include "PageHelpers.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "WindowTreeUtils.h"

// The names a list page's layout gives its shared widgets, and what its run reports.
struct ConvertListPageNames {
    int moduleId = 0;
    const wchar_t* layout = L"";         // the part window's "src", "LAYOUT:..."
    const wchar_t* header = L"";         // the list header
    const wchar_t* list = L"";           // the multi-column list view
    const wchar_t* dropArea = L"";       // the window whose tree takes drops
    const wchar_t* paramPanel = L"";     // the settings column, enabled only with rows
    const wchar_t* convertButton = L"";  // starts or cancels the whole list
    const wchar_t* startCaption = L"";   // its text while idle (translated when shown)
    const wchar_t* cancelCaption = L"";  // its text while a batch runs
    CPageBatchRun::UsageNames usage;
};

template <class Controller, class Adapter>
class ConvertListPage : public IModulePart, public IFileDropHandler {
public:
    using Item = typename Adapter::ItemPtr::element_type;

    static constexpr UINT_PTR kProgressTimer = 38;
    static constexpr UINT kProgressTimerMs = 1000;

    ConvertListPage(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow, const ConvertListPageNames& names)
        : IModulePart(mainWindow, partWindow), m_names(names), m_batch(names.usage) {
        if (partWindow != nullptr) partWindow->SetAttribute(L"src", names.layout);
        if (SOUI::SCtrlHeaderCtrl* header = FindChildCtrlHeader(names.header); header != nullptr) {
            header->SetFirstItemText(ListHeaderText(0).c_str());
        }
        m_pTotalProgress = FindChildProgress(L"proTotalProgress");
        m_pTotalStatus = FindChildByName(L"txtTotalStatus");
    }
    ~ConvertListPage() override {
        m_batch.JoinExitWait();
        if (m_adapter != nullptr) m_adapter->Release();
    }

    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}

    bool OnActivate(int /*moduleId*/, LPARAM /*argument*/) override {
        SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
        return true;
    }

    void UpdateListUi() override {
        ShowListOrDropArea(*this, m_names.paramPanel, m_adapter->getCount() > 0);
        m_adapter->UpdateHeaderText();
    }

    void OnOutputSettingChanged(bool /*createSubFolder*/) override { CopyOutputFromSettings(); }

    bool ConfirmSwitch(const std::wstring& targetTitle) override {
        if (!CheckConvertIdle(m_batch.batchRunning, Running(), false)) return false;
        if (m_adapter->getCount() > 0 && !AskSwitchAway(targetTitle)) return false;
        m_adapter->RemoveAll();
        if (m_adapter->getCount() != 0) return false;
        CopyOutputToSettings();
        m_controller.settings.Save();
        KillTimer(MainHwnd(), kProgressTimer);
        return true;
    }

    void LoadFiles(std::vector<std::wstring> paths) override {
        RunFileListLoad(
            *this, paths, [this](const std::wstring& path) { return AcceptFile(path); }, m_bInitialised,
            [this] { return m_adapter->getCount() > 0; }, m_names.moduleId);
    }

    void OnDrop(HDROP hDrop) override {
        OnDragLeave();
        if (hDrop == nullptr) {
            ShowUnreadableDropTip();
            return;
        }
        if (!CheckConvertIdle(m_batch.batchRunning, Running(), true)) return;
        if (mainWindow != nullptr) mainWindow->LoadDroppedFiles(hDrop, m_names.moduleId);
    }
    void OnDragEnter() override { SetDropHover(FindChildByName(L"btnDropfile"), true); }
    void OnDragLeave() override { SetDropHover(FindChildByName(L"btnDropfile"), false); }

    void OnTimer(UINT_PTR timerId) override {
        IModulePart::OnTimer(timerId);  // every part hears every timer
        if (timerId != kProgressTimer) return;
        ShowTotalProgress(m_pTotalProgress, m_pTotalStatus, ComputeBatchProgress(m_adapter->rows.Snapshot()),
                          loading != 0);
        m_adapter->notifyDataSetChanged();
    }

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        case kMsgMissionDone:
            if (lParam == 0) {
                // The manager sends the row as its own item type.
                if (wParam != 0) m_batch.OnFileFinished(*reinterpret_cast<const Item*>(wParam));
                return 0;
            }
            if (m_batch.exiting) return 1;
            if (m_batch.ReportDue(Running())) OnRunEnded();
            return 0;
        case SDlgMain::kMsgCloseAfterStop:
            OnExitWaitDone();
            return 0;
        case CPageOutputFolder::kMsgChooseOutputDir:
            m_output.ChooseCustomOutputDir();
            return 0;
        case SDlgMain::kMsgModuleSwitched:
            m_output.RefreshOutputDirCombo();
            return 0;
        case kMsgOutputSettingChanged:
            OnOutputSettingChanged(wParam != 0);
            return 0;
        default:
            // Not ours: the fan-out goes on.
            if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
            return 0;
        }
    }

    bool StopBeforeExit() override {
        m_controller.manager.CancelAll();
        const bool closeNow = !m_batch.batchRunning && Running() == 0;
        PostMessageW(MainHwnd(), SDlgMain::kMsgShowMask, 0, 0);
        KillTimer(MainHwnd(), kProgressTimer);
        m_batch.exiting = true;
        if (!closeNow) m_batch.BeginExitWait(&m_controller.manager.runningWorkers);
        CopyOutputToSettings();
        m_controller.settings.Save();
        return closeNow;
    }

    Controller& GetController() { return m_controller; }
    Adapter* GetAdapter() const { return m_adapter; }
    const CPageBatchRun& GetBatch() const { return m_batch; }

protected:
    // Takes a file of the loading list into the list: empty text, or why it was refused.
    // Loading dialog's thread.
    virtual std::wstring AcceptFile(const std::wstring& path) = 0;
    // The file dialog's types.
    virtual const std::vector<COMDLG_FILTERSPEC>& FileFilters() const = 0;

    // The page's adapter, attached to the list view; the page keeps a reference.
    void AttachAdapter(Adapter* adapter) {
        m_adapter = adapter;
        if (SOUI::SMCListViewEx* list = FindChildMCListViewEx(m_names.list); list != nullptr) list->SetAdapter(adapter);
        if (SOUI::SWindow* dropArea = FindChildByName(m_names.dropArea); dropArea != nullptr) {
            auto* target = new CDropTarget(this);
            RegisterDropTargetTree(dropArea, target);
            target->Release();  // the registrations hold their own references
        }
    }

    // OnInit's shared part; true on the first call, after which the page binds its own widgets
    // and then calls FinishFirstInit.
    bool InitListPage() {
        ShowListOrDropArea(*this, m_names.paramPanel, m_adapter->getCount() > 0);
        ResetTotalProgress(m_pTotalProgress, m_pTotalStatus);
        SOUI::SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir");
        FillOutputFolderCombo(outdir);
        outputMode = m_controller.settings.outputType != 0 ? CPageOutputFolder::kItemCustom
                                                            : CPageOutputFolder::kItemNextToSource;
        if (outdir != nullptr) outdir->SetCurSel(outputMode);
        m_batch.tally.Reset();
        m_adapter->UpdateHeaderText();
        if (m_bInitialised) {
            m_adapter->notifyDataSetChanged();
            return false;
        }
        return true;
    }
    void FinishFirstInit() {
        BindClick(L"btnDropfile", &ConvertListPage::OnAddFiles);
        BindClick(L"btnAdd", &ConvertListPage::OnAddFiles);
        BindClick(L"btnAddFolder", &ConvertListPage::OnAddFolder);
        BindClick(L"btnEmpty", &ConvertListPage::OnRemoveAll);
        BindClick(m_names.convertButton, &ConvertListPage::OnStartOrCancel);
        BindClick(L"btn_opendir", &ConvertListPage::OnOpenOutputDir);
        // Only the user's picks: a selection the page makes itself asks nothing.
        m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), MainHwnd(),
                        SOUI::EVT_CB_SELCHANGING);
        m_output.SetChangeHook([this] { CopyOutputToSettings(); });
        CopyOutputFromSettings();
        m_bInitialised = true;
    }

    template <class Page>
    void BindClick(const wchar_t* name, bool (Page::*handler)(SOUI::EventArgs*)) {
        if (SOUI::SWindow* w = FindChildByName(name); w != nullptr) {
            w->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, static_cast<Page*>(this)));
        }
    }

    HWND MainHwnd() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : nullptr; }
    int Running() const { return m_controller.manager.runningWorkers.load(); }

    Controller m_controller;
    ConvertListPageNames m_names;
    CPageBatchRun m_batch;
    CPageOutputFolder m_output{outputMode};
    bool m_bInitialised = false;
    Adapter* m_adapter = nullptr;  // our reference; the list view holds another

private:
    static constexpr UINT kMsgMissionDone = 1045;
    static constexpr UINT kMsgOutputSettingChanged = 1232;

    // The output choice of the combo goes into the settings, and back after a start changed it.
    void CopyOutputToSettings() {
        m_controller.settings.outputdir = m_output.outputFolder;
        m_controller.settings.outputType = m_output.useCustomFolder;
    }
    void CopyOutputFromSettings() {
        m_output.outputFolder = m_controller.settings.outputdir;
        m_output.useCustomFolder = m_controller.settings.outputType;
        m_output.RefreshOutputDirCombo();
    }

    bool OnAddFiles(SOUI::EventArgs* /*pEvt*/) {
        if (!CheckConvertIdle(m_batch.batchRunning, Running(), true)) return true;
        const std::vector<COMDLG_FILTERSPEC>& filters = FileFilters();
        PostPickedFiles(MainHwnd(), filters.data(), static_cast<UINT>(filters.size()), m_names.moduleId);
        return true;
    }
    bool OnAddFolder(SOUI::EventArgs* /*pEvt*/) {
        if (!CheckConvertIdle(m_batch.batchRunning, Running(), true)) return true;
        PostPickedFolders(MainHwnd(), m_names.moduleId);
        return true;
    }
    bool OnRemoveAll(SOUI::EventArgs* /*pEvt*/) {
        if (m_adapter->getCount() == 0) return true;
        if (!CheckConvertIdle(m_batch.batchRunning, Running(), false)) return true;
        if (AskRemoveAll()) m_adapter->RemoveAll();
        return true;
    }
    bool OnOpenOutputDir(SOUI::EventArgs* /*pEvt*/) {
        OpenOutputFolder(MainHwnd(), m_output.outputFolder);
        return true;
    }
    bool OnStartOrCancel(SOUI::EventArgs* /*pEvt*/) {
        if (SOUI::SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) button->KillFocus();
        if (m_batch.batchRunning) {
            m_controller.manager.CancelAll();
            CPageBatchRun::MaskUntilWorkersStop(&m_controller.manager.runningWorkers);
            return true;
        }
        if (m_adapter->getCount() == 0) return true;
        CopyOutputToSettings();
        if (!m_controller.StartAll(m_adapter->rows.Snapshot())) return true;
        SetConvertCaption(m_names.cancelCaption);
        m_batch.batchRunning = true;
        m_adapter->notifyDataSetChanged();
        return true;
    }

    void SetConvertCaption(const wchar_t* caption) {
        if (SOUI::SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) {
            button->SetWindowText(SOUI::SApplication::getSingleton().tr(caption, L"text"));
        }
    }
    void OnRunEnded() {
        const auto items = m_adapter->rows.Snapshot();
        m_batch.ShowExportSummary(MainHwnd(), [&items] { return CPageBatchRun::FirstExistingOutput(items); });
        SetConvertCaption(m_names.startCaption);
        m_adapter->notifyDataSetChanged();
    }
    void OnExitWaitDone() {
        m_batch.JoinExitWait();
        if (!m_batch.exiting) return;
        // The workers have let go: the rows are released here, on the UI thread.
        m_adapter->RemoveAll();
        exitApproved = true;
        PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
    }

    SOUI::SProgress* m_pTotalProgress = nullptr;
    SOUI::SWindow* m_pTotalStatus = nullptr;
};
