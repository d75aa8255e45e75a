/*
 * Exercises shell items made from a path and shell item arrays made from a list of paths. Items
 * come back through COM out-pointers held in TComPtr, and their names are read through one helper
 * that copies the string and frees it. Tables pair each input with the HRESULT and text it must
 * give, covering missing, relative, empty and null paths, a wrong interface and an index past the
 * end.
 */
#include "ShellItem.h"

#include <gtest/gtest.h>

#include "ComObject.h"
#include "TempDir.h"

using win32::TComPtr;

namespace {

// Gives back a copy and frees the COM allocation, so the caller owns nothing. A null name turns
// into the text <null>, which keeps a refused name apart from an empty one.
std::wstring NameOf(IShellItem* item, SIGDN form, HRESULT* hr) {
    LPWSTR name = nullptr;
    *hr = item->GetDisplayName(form, &name);
    if (name == nullptr) return L"<null>";
    std::wstring copy = name;
    CoTaskMemFree(name);
    return copy;
}

}  // namespace

TEST(ShellItemTest, ItemsAreMadeOnlyForExistingAbsolutePaths) {
    const testing_support::TempDir dir;
    dir.WriteFile("a b/图.jpg", "x");
    const std::wstring folder = dir.Wide() + L"/a b";
    const struct {
        std::wstring path;
        HRESULT want;
    } kCases[] = {
        {folder, S_OK},
        {folder + L"/", S_OK},
        {folder + L"/图.jpg", S_OK},
        {L"/", S_OK},
        {folder + L"/missing", HRESULT_FROM_WIN32_FILE_NOT_FOUND},
        {L"relative", E_INVALIDARG},
        {L"", E_INVALIDARG},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        TComPtr<IShellItem> item;
        EXPECT_EQ(SHCreateItemFromParsingName(c.path.c_str(), nullptr, IID_IShellItem, item.PutVoid()), c.want);
        // The pointer must be set exactly when the call succeeds; a failed call has to leave it
        // null.
        ASSERT_EQ(static_cast<bool>(item), SUCCEEDED(c.want));
        if (!item) continue;
        HRESULT hr = E_FAIL;
        // The text must match the input exactly, so the folder given with a trailing slash keeps
        // that slash.
        EXPECT_EQ(NameOf(item.Get(), SIGDN_FILESYSPATH, &hr), c.path);
        EXPECT_EQ(hr, S_OK);
    }
    TComPtr<IShellItem> none;
    EXPECT_EQ(SHCreateItemFromParsingName(nullptr, nullptr, IID_IShellItem, none.PutVoid()), E_INVALIDARG);
    // The path is good here, so the refusal comes from the interface id alone.
    EXPECT_EQ(SHCreateItemFromParsingName(L"/", nullptr, IID_IShellItemArray, none.PutVoid()), E_NOINTERFACE);
}

TEST(ShellItemTest, AnArrayGivesItsItemsInOrderAndItemsWithoutAPathGiveNoName) {
    // The empty path still takes a slot: the count is 3 and /a/1.png stays at index 2 instead of
    // moving up to 1.
    TComPtr<IShellItemArray> items(win32::CreateShellItemArray({L"/b/2.png", L"", L"/a/1.png"}));
    DWORD count = 0;
    ASSERT_EQ(items->GetCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    const struct {
        DWORD index;
        SIGDN form;
        HRESULT want;
        const wchar_t* name;
    } kCases[] = {
        {0, SIGDN_FILESYSPATH, S_OK, L"/b/2.png"},
        {1, SIGDN_FILESYSPATH, E_FAIL, L"<null>"},
        {2, SIGDN_FILESYSPATH, S_OK, L"/a/1.png"},
        {0, 0 /* the plain display form */, E_INVALIDARG, L"<null>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        TComPtr<IShellItem> item;
        ASSERT_EQ(items->GetItemAt(c.index, item.Put()), S_OK);
        HRESULT hr = S_OK;
        EXPECT_EQ(NameOf(item.Get(), c.form, &hr), c.name);
        EXPECT_EQ(hr, c.want);
    }
    TComPtr<IShellItem> past;
    EXPECT_EQ(items->GetItemAt(3, past.Put()), E_INVALIDARG);
    EXPECT_FALSE(past);
}
