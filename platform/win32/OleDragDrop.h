#pragma once
// The COM shapes drag and drop is written against: GUIDs, IUnknown and the drop-target
// interface a host hands each drag to. Reference counting is the implementer's; whoever keeps
// a pointer holds a reference (AddRef on keeping, Release on letting go).

#include "WinUser.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);

// Screen coordinates, as drags report them.
struct POINTL {
    LONG x;
    LONG y;
};

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010E-0000-0000-C000-000000000046}
inline constexpr IID IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000122-0000-0000-C000-000000000046}
inline constexpr IID IID_IDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    // S_OK and a referenced pointer in *ppv, else E_NOINTERFACE and null.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    // The new count; at 0 the object is gone.
    virtual ULONG Release() = 0;

protected:
    // Objects go through Release, never through a delete of the interface.
    ~IUnknown() = default;
};

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;

struct DVTARGETDEVICE;

// What a reader asks the data for: format, device (null), aspect, index (-1: all), medium.
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// The data handed out. With pUnkForRelease null the block stays the data object's: readers
// unlock what they lock and free nothing (DragFinish frees nothing here).
struct STGMEDIUM {
    DWORD tymed;
    void* hGlobal;
    IUnknown* pUnkForRelease;
};

// The dragged data; its formats are read by the drop target.
struct IDataObject : IUnknown {
    // S_OK with `*pmedium` filled when the data has the format; DV_E_FORMATETC otherwise.
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;

protected:
    ~IDataObject() = default;
};

struct IDropTarget : IUnknown {
    // `keyState` MK_ bits, `pt` the cursor in screen pixels, `*pdwEffect` in: what the source
    // allows, out: what the target would do.
    virtual HRESULT DragEnter(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* pdwEffect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) = 0;

protected:
    ~IDropTarget() = default;
};

// Makes `pDropTarget` the target of drags over `hwnd` (one reference held). S_OK;
// DRAGDROP_E_INVALIDHWND for a dead window; DRAGDROP_E_ALREADYREGISTERED when it has one;
// E_INVALIDARG for a null target. A window that dies lets go of its target.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget);
// S_OK; DRAGDROP_E_NOTREGISTERED when the window has no target (or is dead).
HRESULT RevokeDragDrop(HWND hwnd);

namespace win32 {

// The target registered for `hwnd` (not referenced for the caller); null when none.
IDropTarget* GetRegisteredDropTarget(HWND hwnd);

}  // namespace win32
