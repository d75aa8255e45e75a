#pragma once
// The dropped-file list (CF_HDROP): a global block holding a DROPFILES header and the names,
// each NUL-terminated, the list ended by an empty name. Names are wide (wchar_t) here.

#include "GlobalMemory.h"
#include "WinUser.h"

using HDROP = HGLOBAL;

struct DROPFILES {
    DWORD pFiles;  // offset of the first name from the start of the block
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// iFile 0xFFFFFFFF: the number of names. Otherwise, for the iFile-th name: its length without
// the NUL when lpszFile is null, else the characters copied (at most cch - 1, then a NUL).
// 0 for an index past the end, an empty buffer or a handle that holds no list.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
// Nothing to do: the data object that handed out the list owns it and frees it.
void DragFinish(HDROP hDrop);
