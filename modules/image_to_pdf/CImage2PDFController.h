#pragma once
// The image-to-PDF page's link to its back end: it holds the mission manager and the saved
// settings, makes the manager's missions from the settings of the moment, and starts or
// cancels rows after the output folder has been checked. In one-PDF mode only the first row
// gets a mission, which converts the whole list.
// Embedded in the feature's page (tests build their own). UI thread; the manager's workers call
// only CreateMission's result.

#include <memory>
#include <vector>

#include "CImage2PDFItem.h"
#include "CImage2PDFMissionManager.h"
#include "CImage2PDFOutParam.h"
#include "CPIControler.h"
#include "PythonRuntime.h"
#include "StartOutputFolder.h"

class CImage2PDFController : public CPIControler<CImage2PDFItem>, public CImage2PDFMissionCreateFactory {
public:
    using ItemPtr = std::shared_ptr<CImage2PDFItem>;

    // The settings are loaded; the output folder is checked with the program's prompts; the
    // missions run the interpreter InitPythonRuntime found (the manager runs it first).
    CImage2PDFController();
    // Saves the settings; the manager then waits for its worker.
    ~CImage2PDFController() override;
    CImage2PDFController(const CImage2PDFController&) = delete;
    CImage2PDFController& operator=(const CImage2PDFController&) = delete;

    std::unique_ptr<CPIMission> CreateMission(const ItemPtr& item) override;
    // `state` is the item's missionState as the row read it: MissionNone and MissionEnded start
    // the item again, anything else cancels it. Always false.
    bool StartOrCancelItem(const ItemPtr& item, int state) override;
    // Checks the output folder once, then resets and queues the rows in order (in one-PDF mode
    // only the first is queued, the others are reset); rows whose mission is already queued or
    // running are left alone. False for an empty list or a refused folder.
    bool StartAll(const std::vector<ItemPtr>& items) override;

    // Tests answer the folder check and choose the interpreter and script themselves.
    void SetOutputFolderCheck(OutputFolderCheck check) { m_check = std::move(check); }
    void SetPythonRuntime(PythonRuntimePaths runtime) { m_runtime = std::move(runtime); }

    // Back to the state of a row that never ran.
    static void ResetItem(CImage2PDFItem& item);

    CImage2PDFMissionManager manager{this};
    CImage2PDFOutParam settings;

private:
    OutputFolderCheck m_check;
    PythonRuntimePaths m_runtime;
};
