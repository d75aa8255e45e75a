#pragma once
// The image compression module's business object: owns the settings file, the batch tally and
// the task manager with the image list and the pool; the page forwards every action here.
// One per process (Instance), never destroyed but by tests; UI thread only, pool workers
// report through message 1227.

#include <string>

#include "CImgTaskManager.h"
#include "CSingleton.h"
#include "CStateUtil.h"
#include "CiFileArgCmps.h"
#include "ExportResultTally.h"
#include "IImgCompressPage.h"

class CiBllMain : public CSingleton<CiBllMain>, public CStateUtil {
    friend class CSingleton<CiBllMain>;

public:
    static constexpr uint32_t BLL_EXIT_PENDING = 0x01;  // close the window once the pool drained
    static constexpr uint32_t BLL_CONVERTING = 0x02;    // tasks queued, pool not yet idle
    static constexpr uint32_t BLL_BATCH = 0x40;         // the run is a whole-list batch
    static constexpr int kModuleId = 1;

    // 0 refused while converting, 1 otherwise (whatever the answer).
    int RemoveAll();
    // 1 when chosen paths went to the main window (1334), else 0.
    int AddFiles();
    // 1 when at least one folder was chosen (1334 posted, also with no files), else 0.
    int AddFolder();
    // `folder` when given; else the working output folder (its product sub-folder when the
    // global setting asks), created first.
    int OpenOutputDir(HWND owner, const SStringW& folder);
    // Shows the row's output in the file manager, or a toast when it does not exist; true.
    bool OpenItem(int index);
    // True when a row was removed (after the user's yes).
    bool RemoveItemAt(int index);
    // 1 the module may be left (list emptied, settings written), 0 stay.
    int ConfirmSwitch(const std::wstring& targetTitle);
    // 1 the window may close now (settings saved, cache cleaned, list emptied); 0 when workers
    // still live: they are cancelled and the close follows once the pool is idle.
    int ClearCache();

    void SetPage(IImgCompressPage* value) {
        page = value;
        taskMgr.page = value;
    }

    IImgCompressPage* page = nullptr;
    ExportResultTally tally;
    CiFileArgCmps fileArgs;
    CImgTaskManager taskMgr;

private:
    CiBllMain();

    HWND MainHwnd() const;
    // The yes of a two-button question; everything but OK counts as no.
    static bool Ask(const wchar_t* line1, const SStringW& line2 = SStringW());
};
