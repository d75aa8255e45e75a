/*
 * Wraps absolute paths in COM objects that callers reach through IShellItem and IShellItemArray.
 * SHCreateItemFromParsingName makes an item only after checking that the path exists, while an
 * array takes its paths unchecked and builds items when they are asked for. An item's path is
 * fixed at construction and handed out as a fresh copy.
 */
#include "ShellItem.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "ComObject.h"
#include "Utf.h"

namespace {

class CShellItem : public win32::TComObject<IShellItem> {
public:
    explicit CShellItem(std::wstring path) : m_path(std::move(path)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryFor(riid, ppv, {IID_IShellItem}); }
    HRESULT GetDisplayName(SIGDN form, LPWSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (form != SIGDN_FILESYSPATH) return E_INVALIDARG;
        if (m_path.empty()) return E_FAIL;
        // Counts the terminator and scales to bytes: with a four-byte wchar_t, a path of 3
        // characters takes 16.
        const std::size_t bytes = (m_path.size() + 1) * sizeof(wchar_t);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (copy == nullptr) return E_FAIL;
        std::memcpy(copy, m_path.c_str(), bytes);
        *name = copy;
        return S_OK;
    }

private:
    std::wstring m_path;
};

class CShellItemArray : public win32::TComObject<IShellItemArray> {
public:
    // Keeps its own copy of the list, so the caller's vector may change or go away.
    explicit CShellItemArray(const std::vector<std::wstring>& paths) : m_paths(paths) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryFor(riid, ppv, {IID_IShellItemArray}); }
    HRESULT GetCount(DWORD* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<DWORD>(m_paths.size());
        return S_OK;
    }
    HRESULT GetItemAt(DWORD index, IShellItem** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        if (index >= m_paths.size()) return E_INVALIDARG;
        *item = new CShellItem(m_paths[index]);
        return S_OK;
    }

private:
    std::vector<std::wstring> m_paths;
};

}  // namespace

HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx* /*bindCtx*/, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (path == nullptr || path[0] != L'/') return E_INVALIDARG;
    struct stat st {};
    // Any stat failure, a denied directory included, is reported as not found.
    if (::stat(win32::PathToNative(path).c_str(), &st) != 0) return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
    win32::TComPtr<IShellItem> item(new CShellItem(path));
    // QueryInterface gives the caller its own reference, separate from the one `item` drops on
    // return, and decides whether `riid` is supported.
    return item->QueryInterface(riid, ppv);
}

namespace win32 {

IShellItemArray* CreateShellItemArray(const std::vector<std::wstring>& paths) { return new CShellItemArray(paths); }

}  // namespace win32
