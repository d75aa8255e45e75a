#include "Module.h"

#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "Screen.h"

namespace {

struct Export {
    std::string_view name;
    FARPROC proc;
};

struct BuiltinModule {
    std::wstring_view fileName;  // lower case
    std::vector<Export> exports;
};

const std::vector<BuiltinModule>& Builtins() {
    static const std::vector<BuiltinModule>* const modules = new std::vector<BuiltinModule>{
        {L"user32.dll", {{"GetDpiForWindow", reinterpret_cast<FARPROC>(&GetDpiForWindow)}}},
        {L"shcore.dll", {{"GetDpiForMonitor", reinterpret_cast<FARPROC>(&GetDpiForMonitor)}}},
    };
    return *modules;
}

const BuiltinModule* FromHandle(HMODULE module) {
    for (const BuiltinModule& m : Builtins()) {
        if (module == static_cast<const void*>(&m)) return &m;
    }
    return nullptr;
}

std::wstring FoldedFileName(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (folded.find(L'.') == std::wstring::npos) folded += L".dll";
    return folded;
}

bool IsOrdinal(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::wstring wanted = FoldedFileName(fileName);
    for (const BuiltinModule& m : Builtins()) {
        if (m.fileName == wanted) return const_cast<BuiltinModule*>(&m);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const BuiltinModule* m = FromHandle(module);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Entry points by ordinal are not kept.
    if (!IsOrdinal(procName)) {
        for (const Export& e : m->exports) {
            if (e.name == procName) return e.proc;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    if (FromHandle(module) != nullptr) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
