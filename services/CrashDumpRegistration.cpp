/*
 * Resolves the manager in three steps, library, exported function, manager pointer, and stops at
 * the first that fails with a message and a result code of its own, so the observer is handed over
 * once all three have succeeded.
 */
#include "CrashDumpRegistration.h"

#include "CPluginLibrary.h"
#include "StartupMessage.h"

CrashDumpResult RegisterCrashObserver(CDumpCatchObserverBase* observer) {
    // Never unloaded: the library must outlive every thread that can crash.
    static CPluginLibrary library;
    // A library opened by an earlier call is reused; after a failed open, the next call tries
    // again.
    if (!library.IsOpen() && !library.Open("catchhelper.so")) {
        ShowStartupMessage(L"无法加载DLL,catchhelper.dll", L"提示");
        return CrashDumpResult::LibraryMissing;
    }
    auto get = library.Function<GetDumpCatchMgrExportFn>(kGetDumpCatchMgrExportName);
    if (get == nullptr) {
        ShowStartupMessage(L"无法获取导出函数,getBLLDumpCatchMgrExportInterface", L"提示");
        return CrashDumpResult::ExportMissing;
    }
    IBLLDumpCatchMgrExport* exported = get();
    IBLLDumpCatchMgr* manager = exported != nullptr ? exported->GetManager() : nullptr;
    if (manager == nullptr) {
        ShowStartupMessage(L"函数返回空,getBLLDumpCatchMgrExportInterface", L"提示");
        return CrashDumpResult::ExportReturnedNull;
    }
    manager->RegisterObserver(observer);
    return CrashDumpResult::Registered;
}
