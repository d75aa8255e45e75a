/*
 * Answers library loads from two sources: a fixed table of built-in modules whose exports are
 * functions of this program, and shared objects opened with dlopen under a mapped soname. A load
 * folds the name, tries the built-ins, then the mapping. The handle is the address of the table
 * entry or the dlopen handle, and lookup and free test for the first kind before the second. One
 * mutex guards the mapping, the overrides and the load counts; the built-in table is constant and
 * needs none.
 */
#include "Module.h"

#include <dlfcn.h>

#include <cwctype>
#include <map>
#include <mutex>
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
    // Never destroyed or changed, so the element addresses handed out as module handles hold until
    // the process ends.
    static const std::vector<BuiltinModule>* const modules = new std::vector<BuiltinModule>{
        {L"user32.dll", {{"GetDpiForWindow", reinterpret_cast<FARPROC>(&GetDpiForWindow)}}},
        {L"shcore.dll", {{"GetDpiForMonitor", reinterpret_cast<FARPROC>(&GetDpiForMonitor)}}},
    };
    return *modules;
}

const BuiltinModule* FromHandle(HMODULE module) {
    for (const BuiltinModule& m : Builtins()) {
        // Compares addresses without reading through `module`, so a handle of the other kind can
        // be passed here.
        if (module == static_cast<const void*>(&m)) return &m;
    }
    return nullptr;
}

std::wstring FoldedFileName(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // "User32" becomes "user32.dll"; a dot anywhere in the name stops the suffix.
    if (folded.find(L'.') == std::wstring::npos) folded += L".dll";
    return folded;
}

// Windows passes an ordinal as a small number in place of the name pointer. Null falls in this
// range too, so it is never read as a string.
bool IsOrdinal(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Windows names of Debian libraries (lower case, as folded) and their sonames, with the loads
// not yet freed per dlopen handle. dlopen counts its own references, so each load is paired
// with one dlclose.
struct SystemLibraries {
    std::mutex mutex;
    std::map<std::wstring, std::string> sonames{{L"mediainfo.dll", "libmediainfo.so.0"}};
    std::map<std::wstring, std::string> overrides;
    std::map<void*, int> loads;
};

SystemLibraries& Libraries() {
    static SystemLibraries* const libraries = new SystemLibraries();
    return *libraries;
}

// The soname a folded name loads: a test's override where one is set, but only for a name that
// is mapped at all; empty for any other name. The caller holds libs.mutex.
std::string SonameOf(const SystemLibraries& libs, const std::wstring& folded) {
    const auto mapped = libs.sonames.find(folded);
    if (mapped == libs.sonames.end()) return std::string();
    const auto overridden = libs.overrides.find(folded);
    return overridden != libs.overrides.end() ? overridden->second : mapped->second;
}

HMODULE LoadSystemLibrary(const std::wstring& folded) {
    SystemLibraries& libs = Libraries();
    std::lock_guard lock(libs.mutex);
    const std::string soname = SonameOf(libs, folded);
    if (soname.empty()) return nullptr;
    // RTLD_NOW makes an unresolved function fail the load here instead of at a later call.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Loading an open library again gives the same handle, so its count goes to 2.
    if (handle != nullptr) ++libs.loads[handle];
    return handle;
}

bool IsSystemLibrary(HMODULE module) {
    SystemLibraries& libs = Libraries();
    std::lock_guard lock(libs.mutex);
    return libs.loads.count(module) != 0;
}

bool FreeSystemLibrary(HMODULE module) {
    SystemLibraries& libs = Libraries();
    std::lock_guard lock(libs.mutex);
    const auto it = libs.loads.find(module);
    if (it == libs.loads.end()) return false;
    // After two loads the first free leaves 1 and the second drops the entry, so a third finds
    // nothing and never reaches dlclose.
    if (--it->second == 0) libs.loads.erase(it);
    dlclose(module);
    return true;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::wstring wanted = FoldedFileName(fileName);
    for (const BuiltinModule& m : Builtins()) {
        // The cast only fits the HMODULE type; the entry is not written through it.
        if (m.fileName == wanted) return const_cast<BuiltinModule*>(&m);
    }
    if (HMODULE library = LoadSystemLibrary(wanted)) return library;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const BuiltinModule* m = FromHandle(module);
    if (m == nullptr && IsSystemLibrary(module)) {
        void* proc = IsOrdinal(procName) ? nullptr : dlsym(module, procName);
        if (proc != nullptr) return reinterpret_cast<FARPROC>(proc);
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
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
    if (FromHandle(module) != nullptr || FreeSystemLibrary(module)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

void SetSystemLibraryForTesting(const std::wstring& fileName, const std::string& soname) {
    SystemLibraries& libs = Libraries();
    const std::wstring folded = FoldedFileName(fileName);
    std::lock_guard lock(libs.mutex);
    // An override for an unmapped name is stored but has no effect, since SonameOf looks in
    // `sonames` first.
    if (soname.empty()) libs.overrides.erase(folded);
    else libs.overrides[folded] = soname;
}

std::string SystemLibrarySoname(const std::wstring& fileName) {
    const std::wstring folded = FoldedFileName(fileName);
    SystemLibraries& libs = Libraries();
    std::lock_guard lock(libs.mutex);
    return SonameOf(libs, folded);
}
