#pragma once
// What the feature pages with a file list, one controller and a batch run share: the list's
// empty and filled states, adding files (picker, folders, drops, the loading thread), removing
// all, the output folder, module switching, the start/cancel button with its total progress,
// the per-file results and the report, and the stop before the window closes. A page derives
// from it, names its widgets and texts in a ConvertPageNames, makes its list adapter and adds
// its own parameters (InitParameters).
// Made once by the module registry; UI thread, except LoadFiles (the loading dialog's thread).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BatchProgress.h"
#include "BatchProgressView.h"
#include "CDlgModalStack.h"
#include "CDropTarget.h"
#include "CPageBatchRun.h"
#include "CPageOutputFolder.h"
#include "CTaskbarHelper.h"
#include "ConvertRowTraits.h"
#include "FileListLoad.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "IFileDropHandler.h"
#include "IModulePart.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PageDropHint.h"
#include "PageHelpers.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "WindowOps.h"
#include "WindowTreeUtils.h"

// The names that tell one such page from another.
struct ConvertPageNames {
    int moduleId = 0;
    const wchar_t* layout = L"";         // the part window's sub-layout
    const wchar_t* dropArea = L"";       // gets the drop target, with every window below it
    const wchar_t* list = L"";           // the SMCListViewEx that shows the adapter
    const wchar_t* rightPanel = L"";     // the parameter panel, enabled while rows exist
    const wchar_t* convertButton = L"";  // the start/cancel button
    const wchar_t* startCaption = L"";   // its caption while idle
    const wchar_t* cancelCaption = L"";  // while a batch runs
    CPageBatchRun::UsageNames usage;     // the usage event of each finished file
    const wchar_t* addButton = L"btnAdd";              // besides btnDropfile, opens the file picker
    const wchar_t* addFolderButton = L"btnAddFolder";  // opens the folder picker
};

// Controller: CPIControler's StartAll and StartOrCancelItem, `manager` (CancelAll,
// runningWorkers) and `settings` (the folder of ConvertOutputSettings, outputType, Save).
// Adapter: a CConvertListAdapter of the controller's items, read through ConvertRowTraits.
template <class Controller, class Adapter>
class CConvertListPage : public IModulePart, public IFileDropHandler {
public:
    using ItemPtr = typename Adapter::ItemPtr;
    using Item = typename ItemPtr::element_type;
    using Traits = ConvertRowTraits<Item>;

    static constexpr UINT_PTR kProgressTimer = 38;
    static constexpr UINT kProgressTimerMs = 1000;
    static constexpr UINT kMsgMissionDone = 1045;
    static constexpr UINT kMsgOutputSettingChanged = 1232;

    CConvertListPage(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow, ConvertPageNames names)
        : IModulePart(mainWindow, partWindow), m_batch(names.usage), m_names(std::move(names)) {
        if (partWindow != nullptr) partWindow->SetAttribute(L"src", m_names.layout);
        m_pTotalProgress = FindChildProgress(L"proTotalProgress");
        m_pTotalStatus = FindChildByName(L"txtTotalStatus");
    }
    ~CConvertListPage() override {
        m_batch.JoinExitWait();
        m_batch.JoinCancelWait();
        if (m_adapter != nullptr) m_adapter->Release();
    }

    void OnInit() override {
        ShowListState(m_adapter->getCount() > 0);
        if (m_pTotalProgress != nullptr) m_pTotalProgress->SetValue(0);
        if (m_pTotalStatus != nullptr) m_pTotalStatus->SetWindowText(Tr(L"无转换任务"));
        if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance(); taskbar != nullptr) taskbar->ClearProgress();

        SOUI::SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir");
        if (outdir != nullptr && outdir->GetCount() == 0) {
            AddComboItem(outdir, Tr(L"软件路径"), 0);
            AddComboItem(outdir, Tr(L"与源文件目录相同"), 1);
            AddComboItem(outdir, Tr(L"自定义目录"), 2);
        }
        outputMode = m_controller.settings.outputType != 0 ? CPageOutputFolder::kItemCustom
                                                            : CPageOutputFolder::kItemNextToSource;
        if (outdir != nullptr) outdir->SetCurSel(outputMode);
        m_batch.tally.Reset();
        m_adapter->UpdateHeaderText();
        if (m_bInitialised) {
            m_adapter->notifyDataSetChanged();
            return;
        }
        InitParameters();
        BindHandlers();
        CopyOutputFromSettings();
        m_bInitialised = true;
    }
    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        case kMsgMissionDone:
            if (lParam == 0) {
                if (wParam != 0) Traits::Finished(m_batch, *reinterpret_cast<const Item*>(wParam));
                return 0;
            }
            if (m_batch.exiting) return 1;
            if (m_batch.ReportDue(m_controller.manager.runningWorkers.load())) OnRunEnded();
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
            // The main window hands 1232 on like any other message of its parts.
            OnOutputSettingChanged(wParam != 0);
            return 0;
        default:
            // Not ours: the fan-out goes on.
            if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
            return 0;
        }
    }

    void OnTimer(UINT_PTR timerId) override {
        IModulePart::OnTimer(timerId);  // every part hears every timer
        if (timerId != kProgressTimer) return;
        ShowRowsAndTotal();
        // Nothing runs or loads (a run whose report is open has ended): rows and total stay as
        // drawn now, so the timer rests until work starts again instead of redrawing the page
        // every second, under the report too.
        const bool runGoesOn = m_batch.Running() && !m_batch.Reporting();
        if (!runGoesOn && m_controller.manager.runningWorkers.load() == 0 && loading == 0) {
            KillTimer(MainHwnd(), kProgressTimer);
            m_bProgressResting = true;
        }
    }

    bool IsConverting() const override {
        return m_batch.Running() || m_controller.manager.runningWorkers.load() != 0;
    }

    void OnOutputSettingChanged(bool /*createSubFolder*/) override { CopyOutputFromSettings(); }

    bool OnActivate(int /*moduleId*/, LPARAM /*argument*/) override {
        SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
        m_bProgressResting = false;
        return true;
    }

    bool StopBeforeExit() override {
        m_controller.manager.CancelAll();
        const bool closeNow = !m_batch.batchRunning && m_controller.manager.runningWorkers.load() == 0;
        PostMessageW(MainHwnd(), SDlgMain::kMsgShowMask, 0, 0);
        KillTimer(MainHwnd(), kProgressTimer);
        m_bProgressResting = false;
        m_batch.exiting = true;
        if (!closeNow) m_batch.BeginExitWait(&m_controller.manager.runningWorkers);
        CopyOutputToSettings();
        m_controller.settings.Save();
        return closeNow;
    }

    bool ConfirmSwitch(const std::wstring& targetTitle) override {
        if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), false)) return false;
        if (m_adapter->getCount() > 0) {
            SOUI::SDlgTipChina tip(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
            tip.SetCenterText(true);
            tip.AddText(Tr(L"切换将清空当前列表文件\n是否确认切换至") + Tr(targetTitle.c_str()) + Tr(L"？"));
            if (tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) != 1) return false;
        }
        m_adapter->RemoveAll();
        if (m_adapter->getCount() != 0) return false;
        CopyOutputToSettings();
        m_controller.settings.Save();
        KillTimer(MainHwnd(), kProgressTimer);
        m_bProgressResting = false;
        return true;
    }

    void UpdateListUi() override {
        WakeProgressTimer();  // its next tick draws the rows that came
        ShowListState(m_adapter->getCount() > 0);
        m_adapter->UpdateHeaderText();
    }

    void LoadFiles(std::vector<std::wstring> paths) override {
        RunFileListLoad(
            *this, paths, [this](const std::wstring& path) { return AcceptPath(path); }, m_bInitialised,
            [this] { return m_adapter->getCount() > 0; }, m_names.moduleId);
    }

    void OnDrop(HDROP hDrop) override {
        OnDragLeave();
        if (hDrop == nullptr) {
            ShowNoFileListTip();
            return;
        }
        if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), true)) return;
        if (mainWindow != nullptr) mainWindow->LoadDroppedFiles(hDrop, m_names.moduleId);
    }
    void OnDragEnter() override { SetDropZoneHover(FindChildByName(L"btnDropfile"), true); }
    void OnDragLeave() override { SetDropZoneHover(FindChildByName(L"btnDropfile"), false); }

    Controller& GetController() { return m_controller; }
    Adapter* GetAdapter() const { return m_adapter; }
    const CPageBatchRun& GetBatch() const { return m_batch; }

protected:
    static SOUI::SStringW Tr(const wchar_t* text) { return SOUI::Tr(text); }
    static void AddComboItem(SOUI::SComboBoxEx* combo, const SOUI::SStringW& text, LPARAM data) {
        if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
    }

    // The page's own parameter widgets, once, on the first OnInit (before the shared handlers).
    virtual void InitParameters() = 0;
    // Loader: takes `path` into the list, or returns why not.
    virtual std::wstring AcceptPath(const std::wstring& path) = 0;
    // The file picker's types (their texts must outlive the picker): PDF files unless the page
    // takes others.
    virtual std::vector<COMDLG_FILTERSPEC> FileFilters() const { return {{L"PDF File (*.pdf)", L"*.pdf"}}; }

    // The list shows `adapter` (the page's reference); the drop area takes dropped files.
    void AttachAdapter(Adapter* adapter) {
        m_adapter = adapter;
        adapter->SetRowStartHook([this] { OnRowStarted(); });
        // The timer may rest: the total follows the list at once.
        adapter->SetRowsRemovedHook([this] { ShowTotal(); });
        if (SOUI::SMCListViewEx* list = FindChildMCListViewEx(m_names.list); list != nullptr) list->SetAdapter(adapter);
        if (SOUI::SWindow* dropArea = FindChildByName(m_names.dropArea); dropArea != nullptr) {
            auto* target = new CDropTarget(this);
            RegisterDropTargetTree(dropArea, target);
            target->Release();  // the registrations hold their own references
        }
    }

    HWND MainHwnd() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : nullptr; }

    void ShowListState(bool hasRows) {
        if (SOUI::SWindow* w = FindChildByName(L"divFileList"); w != nullptr) w->SetVisible(hasRows, TRUE);
        if (SOUI::SWindow* w = FindChildByName(L"btnEmpty"); w != nullptr) w->SetVisible(hasRows, TRUE);
        if (SOUI::SWindow* w = FindChildByName(L"btnDropfile"); w != nullptr) w->SetVisible(!hasRows, TRUE);
        if (SOUI::SWindow* w = FindChildByName(m_names.rightPanel); w != nullptr) w->EnableWindow(hasRows, TRUE);
    }

    // The output choice of the combo goes into the settings, and back after a start changed it.
    void CopyOutputToSettings() {
        ConvertOutputSettings<decltype(m_controller.settings)>::Folder(m_controller.settings) = m_output.outputFolder;
        m_controller.settings.outputType = m_output.useCustomFolder;
    }
    void CopyOutputFromSettings() {
        m_output.outputFolder = ConvertOutputSettings<decltype(m_controller.settings)>::Folder(m_controller.settings);
        m_output.useCustomFolder = m_controller.settings.outputType;
        m_output.RefreshOutputDirCombo();
    }

    bool OnAddFiles(SOUI::EventArgs* /*pEvt*/) {
        if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), true)) return true;
        auto paths = std::make_unique<std::vector<std::wstring>>();
        const std::vector<COMDLG_FILTERSPEC> filters = FileFilters();
        PickFiles(*paths, MainHwnd(), filters.data(), static_cast<UINT>(filters.size()));
        if (paths->empty()) return true;
        PostMessageW(MainHwnd(), SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.release()), m_names.moduleId);
        return true;
    }

    bool OnAddFolder(SOUI::EventArgs* /*pEvt*/) {
        if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), true)) return true;
        auto folders = std::make_unique<std::vector<std::wstring>>();
        PickFolders(*folders, MainHwnd());
        if (folders->empty()) return true;
        // Walked by the loading dialog, with its progress and stop.
        if (mainWindow != nullptr) mainWindow->PostLoadFiles(std::move(folders), {}, m_names.moduleId);
        return true;
    }

    bool OnRemoveAll(SOUI::EventArgs* /*pEvt*/) {
        if (m_adapter->getCount() == 0) return true;
        if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), false)) return true;
        SOUI::SDlgTipChina tip(Tr(L"提示"), Tr(L"是否从列表中移除所有文件？"), L"", L"", Tr(L"确认"), Tr(L"取消"));
        if (tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) != 1) return true;
        m_adapter->RemoveAll();
        return true;
    }

    bool OnOpenOutputDir(SOUI::EventArgs* /*pEvt*/) {
        std::wstring folder = m_output.outputFolder;
        if (GlobalSetting::Instance().doneCreatDir.load()) {
            if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
            folder += kPathSep;
            folder += kProductSubFolder;
            folder += kPathSep;
        }
        const SOUI::SStringW made = MakeOutputFolder(SOUI::SStringW(folder.c_str()));
        OpenFolderInExplorer(MainHwnd(), made);
        return true;
    }

    bool OnStartOrCancel(SOUI::EventArgs* /*pEvt*/) {
        if (SOUI::SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) button->KillFocus();
        if (m_batch.Running()) {
            m_controller.manager.CancelAll();
            // The page keeps the wait and joins it, at the latest when it goes.
            m_batch.BeginCancelWait(&m_controller.manager.runningWorkers);
            return true;
        }
        if (m_adapter->getCount() == 0) return true;
        CopyOutputToSettings();
        const bool started = m_controller.StartAll(m_adapter->rows.Snapshot());
        if (!started) return true;
        SetConvertCaption(m_names.cancelCaption);
        LockSettingsPanel(true);
        m_batch.batchRunning = true;
        WakeProgressTimer();
        m_adapter->notifyDataSetChanged();
        return true;
    }

    // A row's own start button began a run: the page runs as in a batch until it ends.
    void OnRowStarted() {
        WakeProgressTimer();
        if (m_batch.Running()) return;
        SetConvertCaption(m_names.cancelCaption);
        LockSettingsPanel(true);
        m_batch.rowRunning = true;
    }

    // What a run takes from the panel is fixed while it goes: the settings are locked, the
    // start/cancel button stays.
    void LockSettingsPanel(bool locked) {
        EnableAllBut(FindChildByName(m_names.rightPanel), FindChildByName(m_names.convertButton), !locked);
    }

    // The total as the items are now.
    void ShowTotal() {
        std::vector<RowProgress> rows;
        for (const ItemPtr& item : m_adapter->rows.Snapshot()) rows.push_back(Traits::Progress(*item));
        ShowBatchProgress(ComputeBatchProgress(rows), m_pTotalProgress, m_pTotalStatus, loading != 0);
    }
    // The rows and the total as the items are now.
    void ShowRowsAndTotal() {
        ShowTotal();
        m_adapter->notifyDataSetChanged();
    }

    // Work started or rows came while the progress timer rested: it ticks again.
    void WakeProgressTimer() {
        if (!m_bProgressResting) return;
        m_bProgressResting = false;
        SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
    }

    void SetConvertCaption(const wchar_t* caption) {
        if (SOUI::SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) {
            button->SetWindowText(Tr(caption));
        }
    }

    void OnRunEnded() {
        // The page shows the end, on the screen, before the report covers it (raised first,
        // as the report raises it).
        (void)ActivateWindow(MainHwnd());
        SetConvertCaption(m_names.startCaption);
        LockSettingsPanel(false);
        ShowRowsAndTotal();
        if (mainWindow != nullptr) mainWindow->PaintNow();
        m_batch.TrimHeap();
        RemoveEmptyMadeOutputFolders();
        const std::vector<ItemPtr> items = m_adapter->rows.Snapshot();
        // By value: the report may wait for the close question.
        m_batch.ShowExportSummary(MainHwnd(), [items] {
            return CPageBatchRun::FirstExistingOutput(items, [](const Item& item, int& errorCode, std::wstring& output) {
                std::lock_guard<std::mutex> lock(Traits::Mutex(item));
                errorCode = item.errorCode;
                output = item.outputPath;
            });
        });
        m_adapter->notifyDataSetChanged();
    }

    void OnExitWaitDone() {
        m_batch.JoinExitWait();
        if (!m_batch.exiting) return;
        // The workers have let go: the rows are released here, on the UI thread.
        m_adapter->RemoveAll();
        RemoveEmptyMadeOutputFolders();
        exitApproved = true;
        PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
    }

    Controller m_controller;
    CPageBatchRun m_batch;
    CPageOutputFolder m_output{outputMode};
    ConvertPageNames m_names;
    bool m_bInitialised = false;
    // Timer 38 was stopped because nothing ran or loaded; the page is still current.
    bool m_bProgressResting = false;
    Adapter* m_adapter = nullptr;  // our reference; the list view holds another
    SOUI::SProgress* m_pTotalProgress = nullptr;
    SOUI::SWindow* m_pTotalStatus = nullptr;

private:
    void BindHandlers() {
        using Page = CConvertListPage;
        auto bindClick = [this](const wchar_t* name, bool (Page::*handler)(SOUI::EventArgs*)) {
            if (SOUI::SWindow* w = FindChildByName(name); w != nullptr) {
                w->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, this));
            }
        };
        bindClick(L"btnDropfile", &Page::OnAddFiles);
        bindClick(m_names.addButton, &Page::OnAddFiles);
        bindClick(m_names.addFolderButton, &Page::OnAddFolder);
        bindClick(L"btnEmpty", &Page::OnRemoveAll);
        bindClick(m_names.convertButton, &Page::OnStartOrCancel);
        bindClick(L"btn_opendir", &Page::OnOpenOutputDir);
        // Only the user's picks: a selection the page makes itself asks nothing.
        m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), MainHwnd(),
                        SOUI::EVT_CB_SELCHANGING);
        m_output.SetChangeHook([this] { CopyOutputToSettings(); });
    }
};
