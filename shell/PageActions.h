#pragma once
// The small actions every feature page and its list adapter take the same way: the list's empty
// state and header count, the questions and boxes before a list changes, the pickers that hand
// files to the main window's loader, a drop, and opening a finished row's output.
// UI thread.

#include <string>

#include "FileDialog.h"
#include "DropFiles.h"
#include "WinTypes.h"

namespace SOUI {
class EventArgs;
class SCtrlHeaderCtrl;
class SWindow;
}  // namespace SOUI

class SDlgMain;

// The widgets that follow whether the list has rows, and the list's header; any may be null.
struct ListStateWidgets {
    SOUI::SWindow* dropFile = nullptr;        // btnDropfile, shown for an empty list
    SOUI::SWindow* empty = nullptr;           // btnEmpty
    SOUI::SWindow* fileList = nullptr;        // divFileList
    SOUI::SWindow* rightPanel = nullptr;      // the settings panel, disabled for an empty list
    SOUI::SCtrlHeaderCtrl* header = nullptr;  // its first column counts the rows
};

void ShowListState(const ListStateWidgets& widgets, bool hasRows);
// The translated "   文件名称（%d）", or "   文件名称" for an empty list.
std::wstring ListHeaderText(int count);
void SetListHeaderText(const ListStateWidgets& widgets, int count);

// The row of the list panel that holds a row button (the panel's user data); -1 when unknown.
int RowOfSender(SOUI::EventArgs* pEvt);

// "正在执行转换操作中！" / "请在转换完成后再执行此操作。" with only an OK button.
void ShowBusyTip();
// The questions before rows go; true for OK.
bool AskRemoveRow();
bool AskRemoveAll();
bool AskSwitchClearsList(const std::wstring& targetTitle);

// The file or folder picker over `mainWindow`; the chosen files (folders expanded) go to the
// loader for `moduleId` (1334). Nothing chosen: nothing is posted, false. A chosen folder holding
// no file still posts its empty list.
bool PostPickedFiles(HWND mainWindow, const COMDLG_FILTERSPEC* filters, UINT count, int moduleId);
bool PostPickedFolders(HWND mainWindow, int moduleId);

// A drop on a page: without a file list the path-error box; otherwise, when the page may take
// files now (CheckConvertIdle allowing workers), the main window reads and loads the drop.
void LoadPageDrop(SDlgMain* mainWindow, HDROP hDrop, int moduleId, bool batchRunning, int runningCount);
// The drop area's hover look while something is dragged over it (only when it is shown).
void SetDropHover(SOUI::SWindow* dropButton, bool hover);

// Shows `output` selected in the file manager, or the toast "文件不存在：…" when it is empty or
// gone.
void OpenOutputOrToast(HWND owner, const std::wstring& output);
