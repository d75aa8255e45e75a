#pragma once
// What the feature pages that convert a list of files one mission at a time do alike: the total
// progress timer (38), the output-folder combo, the add, clear, drop and start or cancel actions,
// the finished-file and end-of-work messages (1045) with the report, leaving the module, and the
// orderly stop when the program closes (1145). A page derives from this and supplies its rows,
// its controller and its settings through the hooks below.
// Made once by the module registry with its page; UI thread, except the page's LoadFiles.

#include <atomic>
#include <string>

#include "BatchProgress.h"
#include "CPageBatchRun.h"
#include "CPageOutputFolder.h"
#include "FileDialog.h"
#include "IFileDropHandler.h"
#include "IModulePart.h"
#include "PageActions.h"

namespace SOUI {
class SProgress;
}

#include "SMCListViewEx.h"

class CBatchPagePart : public IModulePart, public IFileDropHandler {
public:
    static constexpr UINT_PTR kProgressTimer = 38;
    static constexpr UINT kProgressTimerMs = 1000;

    // The page's layout and the names in it that differ between pages.
    struct PageNames {
        const wchar_t* layout;         // "LAYOUT:..."
        const wchar_t* convertButton;  // start or cancel the batch
        const wchar_t* list;           // the multi-column list
        const wchar_t* header;         // its header
        const wchar_t* rightPanel;     // the settings panel
        const wchar_t* dropArea;       // the window whose tree takes drops
    };

    // Loads the layout into the part window, finds the total progress and the list's widgets,
    // and registers the drop area.
    CBatchPagePart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow, int moduleId, CPageBatchRun::UsageNames usage,
                   const PageNames& names);
    ~CBatchPagePart() override;

    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    // 1045 (a finished file, or the end of all work), 1145, 1233, 1337 and 1232; any other
    // message goes on to the next part.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR timerId) override;
    void OnOutputSettingChanged(bool createSubFolder) override;
    bool OnActivate(int moduleId, LPARAM argument) override;
    bool StopBeforeExit() override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;

    void OnDrop(HDROP hDrop) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    const CPageBatchRun& GetBatch() const { return m_batch; }

protected:
    // --- what the page supplies ---
    virtual const std::atomic<int>& RunningWorkers() const = 0;
    virtual void CancelAllMissions() = 0;
    virtual int RowCount() = 0;
    // Releases every row and shows the empty list.
    virtual void ClearRows() = 0;
    virtual void RedrawRows() = 0;
    // The rows' total progress, as the timer shows it.
    virtual BatchProgress TotalProgress() = 0;
    // Starts every row; false when the start was abandoned.
    virtual bool StartAllRows() = 0;
    // 1045 for one row (wParam): tally it in m_batch.
    virtual void OnRowFinished(WPARAM row) = 0;
    // The first row's output that still exists, for the report's button; empty when none.
    virtual std::wstring FirstExistingOutput() = 0;
    // The page's saved output folder and output type (1 into the folder, 0 beside each source).
    virtual std::wstring& OutputFolderSetting() = 0;
    virtual int& OutputTypeSetting() = 0;
    virtual void SaveSettings() = 0;
    // The add button's file types; null for every file.
    virtual const COMDLG_FILTERSPEC* FileTypes(UINT& count) const = 0;

    // --- shared steps for the page's own handlers ---
    // Joins the cancel and exit waits, which read the controller's worker count: the page's
    // destructor calls it before its controller goes.
    void JoinWaits();
    HWND MainHwnd() const;
    // The output choice goes into the settings, and comes back from them.
    void CopyOutputToSettings();
    void CopyOutputFromSettings();
    // Subscribes the buttons every page has: btnDropfile and `addButton` (add files),
    // `addFolderButton`, btnEmpty (clear the list), the convert button and btn_opendir.
    void BindPageButtons(const wchar_t* addButton, const wchar_t* addFolderButton);
    void SetConvertCaption(const wchar_t* caption);
    // The bar at 0, "无转换任务" and no taskbar progress.
    void ResetTotalProgress();
    // The combo's three items (once) and the item the stored output type means.
    void FillOutputCombo(bool customFolder);
    // Binds the combo and btn_opendir to m_output; the user's picks reach the settings.
    void AttachOutputFolder();

    // The list view of the layout, for the page's adapter.
    SOUI::SMCListViewEx* ListView() const;

    CPageBatchRun m_batch;
    CPageOutputFolder m_output{outputMode};
    SOUI::SProgress* m_pTotalProgress = nullptr;
    SOUI::SWindow* m_pTotalStatus = nullptr;
    ListStateWidgets m_listWidgets;

private:
    bool CanTakeFiles();  // CheckConvertIdle allowing workers
    bool OnAddFiles(SOUI::EventArgs* pEvt);
    bool OnAddFolder(SOUI::EventArgs* pEvt);
    // After the question.
    bool OnRemoveAll(SOUI::EventArgs* pEvt);
    bool OnStartOrCancel(SOUI::EventArgs* pEvt);
    bool OnOpenOutputDir(SOUI::EventArgs* pEvt);
    void OnRunEnded();
    void OnExitWaitDone();

    const int m_moduleId;
    const PageNames m_names;
};

// The hooks that read the same on every page whose controller holds `manager` and `settings` and
// whose adapter is a CRowListAdapter. The page makes m_adapter in its constructor.
template <class Controller, class Adapter>
class CBatchPageWith : public CBatchPagePart {
public:
    using CBatchPagePart::CBatchPagePart;
    ~CBatchPageWith() override {
        JoinWaits();
        if (m_adapter != nullptr) m_adapter->Release();
    }

    Controller& GetController() { return m_controller; }
    Adapter* GetAdapter() const { return m_adapter; }

protected:
    const std::atomic<int>& RunningWorkers() const override { return m_controller.manager.runningWorkers; }
    void CancelAllMissions() override { m_controller.manager.CancelAll(); }
    int RowCount() override { return m_adapter->getCount(); }
    void ClearRows() override { m_adapter->RemoveAll(); }
    void RedrawRows() override { m_adapter->notifyDataSetChanged(); }
    bool StartAllRows() override { return m_controller.StartAll(m_adapter->rows.Snapshot()); }
    void SaveSettings() override { m_controller.settings.Save(); }
    // Hands the adapter to the layout's list; the list view holds its own reference.
    void AttachAdapter(Adapter* adapter) {
        m_adapter = adapter;
        if (SOUI::SMCListViewEx* list = ListView(); list != nullptr) list->SetAdapter(m_adapter);
    }

    Controller m_controller;
    Adapter* m_adapter = nullptr;  // our reference
};
