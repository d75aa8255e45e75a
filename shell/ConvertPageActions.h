#pragma once
// What the feature pages with a file list, an output folder and a batch run do alike, besides
// the run itself (CPageBatchRun) and the output-folder combo (CPageOutputFolder): switching
// between the list and the drop area, the total progress line, the add and drop actions, the
// questions before clearing or leaving, and the row buttons' shared steps.
// UI thread only.

#include <string>

#include "BatchProgress.h"
#include "FileDialog.h"
#include "WinTypes.h"

class ConvertItem;
class IModulePart;

namespace SOUI {
class EventArgs;
class SComboBoxEx;
class SProgress;
class SWindow;
}  // namespace SOUI

// The list's widgets by name: "divFileList", "btnEmpty" and "btnDropfile", and the page's
// settings column `paramPanel`, which is enabled only with rows.
void ShowListOrDropArea(IModulePart& page, const wchar_t* paramPanel, bool hasRows);
// The drop area instead of the list; any widget may be null.
void ShowEmptyList(SOUI::SWindow* dropFile, SOUI::SWindow* empty, SOUI::SWindow* fileList, SOUI::SWindow* paramPanel);
// The translated "   文件名称（%d）", or "   文件名称" for an empty list.
std::wstring ListHeaderText(int count);

// The bar at 0, the status "无转换任务" and no taskbar progress.
void ResetTotalProgress(SOUI::SProgress* bar, SOUI::SWindow* status);
// The timer's view of `total`: the bar and "%d%% %d/%d"; the taskbar shows the percentage while
// rows run, nothing when all have finished, and is left to the loading dialog while `loading`.
void ShowTotalProgress(SOUI::SProgress* bar, SOUI::SWindow* status, const BatchProgress& total, bool loading);

// The output-folder combo's three rows ("软件路径", "与源文件目录相同", "自定义目录"), once.
void FillOutputFolderCombo(SOUI::SComboBoxEx* combo);
// Opens `folder` (with the product sub-folder while doneCreatDir is on), made first when missing.
void OpenOutputFolder(HWND owner, const std::wstring& folder);

// The pickers over the main window; what was chosen (for folders: every file below them) is
// posted with 1334 to be loaded for `moduleId`. Nothing is posted when nothing was chosen.
void PostPickedFiles(HWND mainWindow, const COMDLG_FILTERSPEC* filters, UINT count, int moduleId);
void PostPickedFolders(HWND mainWindow, int moduleId);
// A drop without a file list.
void ShowUnreadableDropTip();
// The drop area's hover look while files are dragged over the page.
void SetDropHover(SOUI::SWindow* dropFile, bool hover);

// "是否从列表中移除所有文件？": true on "确认".
bool AskRemoveAll();
// "切换将清空当前列表文件\n是否确认切换至" + the target + "？": true on "确认".
bool AskSwitchAway(const std::wstring& targetTitle);

// The row number kept in the user data of the row panel holding the event's sender; -1 when
// there is no sender window.
int RowOfEventSender(SOUI::EventArgs* pEvt);
// Shows the row's output selected in the file manager, or says that it is gone.
void OpenRowOutput(const ConvertItem& item);
// A queued or converting row cannot go (the busy tip); otherwise "是否从列表中移除该文件？".
// True when the row may be removed.
bool ConfirmRowRemoval(const ConvertItem& item);
