#pragma once
// Shell items: a file or folder as the file dialog hands it over. Ours are file-system paths;
// an item may lack one (a place the file system cannot name), and then has no path to give.

#include <string>
#include <vector>

#include "ComApi.h"
#include "FileDialogTypes.h"

using PCWSTR = const wchar_t*;

constexpr HRESULT HRESULT_FROM_WIN32_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);

// {43826d1e-e718-42ee-bc55-a1e261c37bfe}
inline constexpr IID IID_IShellItem{0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};
// {b63ea76d-1f85-456f-a19c-48159efa858b}
inline constexpr IID IID_IShellItemArray{0xb63ea76d, 0x1f85, 0x456f, {0xa1, 0x9c, 0x48, 0x15, 0x9e, 0xfa, 0x85, 0x8b}};

struct IShellItem : IUnknown {
    // SIGDN_FILESYSPATH: S_OK and the path in a CoTaskMemAlloc string the caller frees; an item
    // without a path: E_FAIL; another form: E_INVALIDARG. *name is null on failure.
    virtual HRESULT GetDisplayName(SIGDN form, LPWSTR* name) = 0;

protected:
    ~IShellItem() = default;
};

struct IShellItemArray : IUnknown {
    virtual HRESULT GetCount(DWORD* count) = 0;
    // A referenced item; an index past the end: E_INVALIDARG and null.
    virtual HRESULT GetItemAt(DWORD index, IShellItem** item) = 0;

protected:
    ~IShellItemArray() = default;
};

struct IBindCtx;

// An item for an existing absolute path. A relative or empty path: E_INVALIDARG; nothing there:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND). `bindCtx` is not used.
HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx* bindCtx, REFIID riid, void** ppv);

namespace win32 {

// A new array (one reference, the caller's) of items for `paths`, in order; an empty path makes
// an item without a file-system path.
IShellItemArray* CreateShellItemArray(const std::vector<std::wstring>& paths);

}  // namespace win32
