/*
 * Creates COM objects from a process-wide table of factories keyed by class id and guarded by one
 * mutex. CoCreateInstance copies the factory out under the lock, calls it unlocked, then asks the
 * new object for the interface. The table gets its built-in classes on first use;
 * SetComClassFactory swaps one entry and the reset returns to that first state.
 */
#include "ComApi.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "TaskbarList.h"

namespace {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        // The three numbers decide first, and the Data4 bytes only when those are equal, which
        // gives std::map the strict order it needs.
        if (std::tie(a.Data1, a.Data2, a.Data3) != std::tie(b.Data1, b.Data2, b.Data3)) {
            return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3);
        }
        return std::lexicographical_compare(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4), std::end(b.Data4));
    }
};

struct ClassTable {
    std::mutex mutex;
    std::map<CLSID, win32::ComClassFactory, GuidLess> factories;
};

void InstallBuiltIns(ClassTable& table) {
    table.factories.clear();
    table.factories[CLSID_TaskbarList] = &win32::CreateTaskbarList;
}

ClassTable& Classes() {
    static ClassTable* const table = [] {
        auto* made = new ClassTable();
        InstallBuiltIns(*made);
        return made;
    }();
    return *table;
}

win32::ComClassFactory FactoryOf(REFCLSID clsid) {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.factories.find(clsid);
    return it == table.factories.end() ? win32::ComClassFactory{} : it->second;
}

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* /*outer*/, DWORD /*context*/, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The factory runs outside the lock: it may create objects of other classes.
    const win32::ComClassFactory factory = FactoryOf(clsid);
    if (!factory) return REGDB_E_CLASSNOTREG;
    IUnknown* made = factory();
    if (made == nullptr) return REGDB_E_CLASSNOTREG;
    const HRESULT hr = made->QueryInterface(riid, ppv);
    // Gives back the factory's reference. After a successful query the caller's own reference
    // remains; after a failed one this frees an object nobody else holds.
    made->Release();
    return hr;
}

LPVOID CoTaskMemAlloc(std::size_t size) { return std::malloc(size); }

void CoTaskMemFree(LPVOID p) { std::free(p); }

namespace win32 {

ComClassFactory SetComClassFactory(REFCLSID clsid, ComClassFactory factory) {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A class not listed yet gets an empty entry here, so the factory returned for it is empty
    // too.
    ComClassFactory& slot = table.factories[clsid];
    ComClassFactory previous = std::move(slot);
    slot = std::move(factory);
    return previous;
}

void ResetComClassFactoriesForTesting() {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    InstallBuiltIns(table);
}

}  // namespace win32
