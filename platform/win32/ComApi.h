#pragma once
// Creating COM objects by class id, and the task allocator their out-strings come from. The
// classes are ours: each class id maps to a factory, replaceable at start-up (a provider that
// needs a display) and in tests (scripted objects, failing creation).

#include <cstddef>
#include <functional>

#include "OleDragDrop.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
using LPVOID = void*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

// A new object of the class asked for `riid`: S_OK and a referenced pointer in *ppv; an unknown
// class or a factory that made nothing: REGDB_E_CLASSNOTREG; an interface the object lacks:
// E_NOINTERFACE. `outer` and `context` are not used (every class is in-process). Any thread.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* ppv);

// Memory handed across COM calls (out-strings); CoTaskMemFree(null) does nothing.
LPVOID CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(LPVOID p);

namespace win32 {

// Makes one object with one reference for the caller, or null.
using ComClassFactory = std::function<IUnknown*()>;

// Installs what CoCreateInstance makes for `clsid` (an empty factory: the class is unknown) and
// returns the one it replaces. Start-up and tests.
ComClassFactory SetComClassFactory(REFCLSID clsid, ComClassFactory factory);

// Tests: puts the built-in classes back and forgets every installed factory.
void ResetComClassFactoriesForTesting();

}  // namespace win32
