/*
 * Tests the Windows calls LoadLibraryW, GetProcAddress and FreeLibrary as this platform layer
 * provides them. Shcore and User32 are built in: their entry points are looked up by exact name
 * and called against a fake screen. MediaInfo is mapped to a shared library of the system, which
 * adds load counting and a hook that redirects the mapping. Failures are judged by a null or false
 * result together with the last error.
 */
#include "Module.h"

#include <gtest/gtest.h>

#include "ScopedScreen.h"
#include "Screen.h"

namespace {

using GetDpiForMonitorFn = HRESULT (*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
using GetDpiForWindowFn = UINT (*)(HWND);

}  // namespace

TEST(ModuleTest, BuiltInLibrariesLoadByNameWithoutCase) {
    const struct {
        const wchar_t* name;
        bool found;
    } kCases[] = {
        {L"Shcore.dll", true},   {L"SHCORE.DLL", true},    {L"shcore", true},  // ".dll" added
        {L"User32.dll", true},   {L"user32", true},        {L"Kernel32.dll", false},
        {L"Shcore.so", false},   {L"libShcore.so", false}, {L"", false},
        {L"C:\\Windows\\System32\\Shcore.dll", false},  // no search path: only the bare names
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // Clears the code left by the row before, so that ERROR_MOD_NOT_FOUND below can come from
        // this load alone.
        SetLastError(0);
        const HMODULE module = LoadLibraryW(c.name);
        EXPECT_EQ(module != nullptr, c.found);
        if (!c.found) {
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
        if (module != nullptr) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }
    // Two spellings of one name must give the same handle, not two modules that merely look alike.
    EXPECT_EQ(LoadLibraryW(L"shcore.DLL"), LoadLibraryW(L"Shcore.dll"));
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

TEST(ModuleTest, EntryPointsAreFoundInTheirOwnLibraryOnly) {
    const HMODULE shcore = LoadLibraryW(L"Shcore.dll");
    const HMODULE user32 = LoadLibraryW(L"User32.dll");
    ASSERT_NE(shcore, nullptr);
    ASSERT_NE(user32, nullptr);
    const struct {
        const char* what;
        HMODULE module;
        // May carry an ordinal instead of text: Windows passes one as a small integer in the
        // pointer. Such a value must not be read as a string, so the trace below prints `what` and
        // not this field.
        const char* name;
        DWORD error;  // 0: found
    } kCases[] = {
        {"monitor DPI", shcore, "GetDpiForMonitor", 0},
        {"window DPI", user32, "GetDpiForWindow", 0},
        {"in the other library", shcore, "GetDpiForWindow", ERROR_PROC_NOT_FOUND},
        {"case counts", user32, "getdpiforwindow", ERROR_PROC_NOT_FOUND},
        {"unknown name", user32, "SetProcessDpiAwarenessContext", ERROR_PROC_NOT_FOUND},
        {"by ordinal", user32, reinterpret_cast<const char*>(uintptr_t{1}), ERROR_PROC_NOT_FOUND},
        {"no library", nullptr, "GetDpiForWindow", ERROR_INVALID_HANDLE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        const FARPROC proc = GetProcAddress(c.module, c.name);
        // Checks both directions at once: a row with error 0 needs an address, and a row with an
        // error needs null.
        EXPECT_EQ(proc == nullptr, c.error != 0);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // The address of a local is not null but came from no load, so FreeLibrary has to recognise
    // its own handles rather than just test for null.
    int local = 0;
    EXPECT_FALSE(FreeLibrary(&local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleTest, EntryPointsAnswerFromTheScreen) {
    testing_support::ScopedScreen screen{testing_support::ScopedScreen::SideBySide()};
    // GetProcAddress returns a generic pointer. The alias must match the real signature exactly,
    // since the compiler can't check the call made through it.
    const auto forMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(GetProcAddress(LoadLibraryW(L"Shcore.dll"), "GetDpiForMonitor"));
    const auto forWindow =
        reinterpret_cast<GetDpiForWindowFn>(GetProcAddress(LoadLibraryW(L"User32.dll"), "GetDpiForWindow"));
    ASSERT_NE(forMonitor, nullptr);
    ASSERT_NE(forWindow, nullptr);
    UINT x = 0, y = 0;
    // MONITOR_DEFAULTTONULL gives no monitor for a point outside the layout, so x = 2000 has to
    // lie on the side monitor itself and can't fall back to the nearest one.
    EXPECT_EQ(forMonitor(MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, testing_support::kSideDpi);
    EXPECT_EQ(forWindow(GetDesktopWindow()), testing_support::kPrimaryDpi);
}

TEST(ModuleTest, MediaInfoLoadsFromTheSystemBySoname) {
    for (const wchar_t* name : {L"MediaInfo.dll", L"mediainfo.DLL", L"MediaInfo"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const HMODULE module = LoadLibraryW(name);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(GetProcAddress(module, "MediaInfo_New"), nullptr);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        // An ordinal is refused for a mapped library too. Handing the value 1 to a symbol lookup
        // as a name would read memory at address 1.
        EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(uintptr_t{1})), nullptr);
        EXPECT_TRUE(FreeLibrary(module));
    }
    // The soname itself is not a Windows name.
    EXPECT_EQ(LoadLibraryW(L"libmediainfo.so.0"), nullptr);
}

TEST(ModuleTest, EachLoadOfAMappedLibraryIsFreedOnce) {
    const HMODULE first = LoadLibraryW(L"MediaInfo.dll");
    const HMODULE second = LoadLibraryW(L"MediaInfo.dll");
    ASSERT_NE(first, nullptr);
    // Both loads share one handle, so the number of loads is what counts: 2 here, 1 after the
    // first free, 0 after the second, and a third free has nothing left to match.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    // Still loaded once: its entry points answer.
    EXPECT_NE(GetProcAddress(second, "MediaInfo_Get"), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleTest, TestHookPointsAMappedNameAtAMissingLibrary) {
    SetSystemLibraryForTesting(L"MediaInfo.dll", "libpellora-missing-mediainfo.so.0");
    SetLastError(0);
    // The hook was given "MediaInfo.dll" and the load asks for "mediainfo": the redirect has to
    // apply to each spelling of the name.
    EXPECT_EQ(LoadLibraryW(L"mediainfo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The library must load again after this call. A redirect left in place would make later loads
    // of MediaInfo in the same process fail.
    SetSystemLibraryForTesting(L"MediaInfo.dll", "");
    const HMODULE module = LoadLibraryW(L"MediaInfo.dll");
    EXPECT_NE(module, nullptr);
    if (module != nullptr) {
        EXPECT_TRUE(FreeLibrary(module));
    }
}
