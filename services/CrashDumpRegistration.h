#pragma once
// Start-up's crash reporting: loads "catchhelper.so" from the program's folder and registers
// the observer with its crash-dump manager. The library stays loaded until process exit.
// UI thread, once.

#include "catchhelper.h"

enum class CrashDumpResult { Registered, LibraryMissing, ExportMissing, ExportReturnedNull };

// On a failure the start-up message names it ("无法加载DLL,catchhelper.dll", "无法获取导出函数,
// getBLLDumpCatchMgrExportInterface" or "函数返回空,getBLLDumpCatchMgrExportInterface", caption
// "提示") and no observer is registered; start-up goes on without crash reporting.
CrashDumpResult RegisterCrashObserver(CDumpCatchObserverBase* observer);
