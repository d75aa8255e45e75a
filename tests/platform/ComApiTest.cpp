/*
 * Drives CoCreateInstance against a replaceable set of class factories: which HRESULT and pointer
 * a creation gives, how a factory is swapped, put back or removed, and how reference counts move.
 * The factories outlive a single test, so the fixture resets them before and after each one, and a
 * test may leave its own installed.
 */
#include "ComApi.h"

#include <gtest/gtest.h>

#include "ComObject.h"
#include "FileDialog.h"
#include "TaskbarList.h"

namespace {

class ComApiTest : public ::testing::Test {
protected:
    void SetUp() override { win32::ResetComClassFactoriesForTesting(); }
    void TearDown() override { win32::ResetComClassFactoriesForTesting(); }
};

}  // namespace

TEST_F(ComApiTest, CreationAnswersByClassAndInterface) {
    // A factory that returns null is reported like a class without a factory, REGDB_E_CLASSNOTREG.
    win32::SetComClassFactory(CLSID_FileOpenDialog, [] { return static_cast<IUnknown*>(nullptr); });
    const struct {
        const char* what;
        const CLSID& clsid;
        const IID& iid;
        HRESULT want;
    } kCases[] = {
        {"built-in taskbar list", CLSID_TaskbarList, IID_ITaskbarList4, S_OK},
        {"its IUnknown", CLSID_TaskbarList, IID_IUnknown, S_OK},
        {"an interface it lacks", CLSID_TaskbarList, IID_IFileOpenDialog, E_NOINTERFACE},
        {"a factory that makes nothing", CLSID_FileOpenDialog, IID_IFileOpenDialog, REGDB_E_CLASSNOTREG},
        {"an unknown class", IID_IShellItem, IID_IUnknown, REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null junk value, so a failing row passes only if the call itself clears
        // the pointer.
        void* made = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, c.iid, &made), c.want);
        EXPECT_EQ(made == nullptr, FAILED(c.want));
        if (made != nullptr) static_cast<IUnknown*>(made)->Release();
    }
    EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, nullptr), E_POINTER);
}

TEST_F(ComApiTest, AnInstalledFactoryReplacesTheClassUntilTheOldOneIsPutBack) {
    int made = 0;
    // The lambda holds `made` by reference, so it must be uninstalled before this test's locals
    // are gone.
    win32::ComClassFactory previous = win32::SetComClassFactory(CLSID_TaskbarList, [&]() -> IUnknown* {
        ++made;
        return win32::CreateTaskbarList();
    });
    ASSERT_TRUE(previous);
    win32::TComPtr<ITaskbarList4> list;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid()), S_OK);
    EXPECT_EQ(made, 1);

    win32::SetComClassFactory(CLSID_TaskbarList, previous);
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid()), S_OK);
    // Still 1: the second creation went through the restored factory, not the counting one.
    EXPECT_EQ(made, 1);

    // An empty factory removes the class instead of bringing the built-in one back, and the failed
    // creation leaves `list` null although it held an object before.
    win32::SetComClassFactory(CLSID_TaskbarList, {});
    EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(list);
}

TEST_F(ComApiTest, TheLastReleaseEndsTheObject) {
    win32::TComPtr<ITaskbarList4> list;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid()), S_OK);
    EXPECT_EQ(list->AddRef(), 2u);
    EXPECT_EQ(list->Release(), 1u);
    IUnknown* asUnknown = nullptr;
    ASSERT_EQ(list->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
    // QueryInterface added its own reference, so releasing it leaves 1, the one `list` holds.
    EXPECT_EQ(asUnknown->Release(), 1u);
}
