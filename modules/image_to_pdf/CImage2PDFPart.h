#pragma once
// The images-to-PDF page (module 10): the image list in page order with its add buttons and
// drop area, the three options (re-encode smaller, one page width, one PDF for the list), the
// output folder, and the batch run with its total progress and report. It holds the controller
// (settings and mission manager), the list adapter and the run state, and loads its files on
// the loading dialog's thread.
// Made once by the module registry for the part window "part_image2pdf"; UI thread, except
// LoadFiles.

#include <memory>
#include <string>
#include <vector>

#include "CImage2PDFAdapter.h"
#include "CImage2PDFController.h"
#include "CPageBatchRun.h"
#include "CPageOutputFolder.h"
#include "IFileDropHandler.h"
#include "IModulePart.h"

namespace SOUI {
class SProgress;
}

class CImage2PDFPart : public IModulePart, public IFileDropHandler {
public:
    static constexpr int kModuleId = 10;
    static constexpr UINT_PTR kProgressTimer = 38;
    static constexpr UINT kProgressTimerMs = 1000;
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    CImage2PDFPart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow);
    // The main window's registry makes this page for module 10 from now on.
    static void RegisterWithShell();
    ~CImage2PDFPart() override;

    void OnInit() override;
    void OnCommand(WORD /*notifyCode*/, WORD /*id*/, LPARAM /*lParam*/) override {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM /*wParam*/, LPARAM /*lParam*/) override {}
    void OnTimer(UINT_PTR timerId) override;
    void OnOutputSettingChanged(bool createSubFolder) override;
    bool OnActivate(int moduleId, LPARAM argument) override;
    bool StopBeforeExit() override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;
    void UpdateListUi() override;
    void LoadFiles(std::vector<std::wstring> paths) override;

    void OnDrop(HDROP hDrop) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    // Whether the extension of the path's last component is one of jpg, jpeg, png, bmp, tif,
    // tiff and gif, in any case.
    static bool IsAcceptedImage(const std::wstring& path);

    CImage2PDFController& GetController() { return m_controller; }
    CImage2PDFAdapter* GetAdapter() const { return m_adapter; }
    const CPageBatchRun& GetBatch() const { return m_batch; }

private:
    HWND MainHwnd() const;
    void BindHandlers();
    // The output choice of the combo goes into the settings, and back after a start changed it.
    void CopyOutputToSettings();
    void CopyOutputFromSettings();

    bool OnAddFiles(SOUI::EventArgs* pEvt);
    bool OnAddFolder(SOUI::EventArgs* pEvt);
    bool OnRemoveAll(SOUI::EventArgs* pEvt);
    bool OnStartOrCancel(SOUI::EventArgs* pEvt);
    bool OnOpenOutputDir(SOUI::EventArgs* pEvt);
    bool OnOptionClicked(SOUI::EventArgs* pEvt);
    void OnRunEnded();
    void OnExitWaitDone();
    void SetConvertCaption(const wchar_t* caption);

    CImage2PDFController m_controller;
    CPageBatchRun m_batch;
    CPageOutputFolder m_output{outputMode};
    bool m_bInitialised = false;
    CImage2PDFAdapter* m_adapter = nullptr;  // our reference; the list view holds another
    SOUI::SProgress* m_pTotalProgress = nullptr;
    SOUI::SWindow* m_pTotalStatus = nullptr;
};
