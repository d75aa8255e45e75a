// OLE's drop-target registration: one target per window, kept in the window's record.

#include <utility>

#include "MessageCore.h"
#include "OleDragDrop.h"
#include "WindowTable.h"

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget) {
    if (pDropTarget == nullptr) return E_INVALIDARG;
    bool alive = false;
    bool taken = false;
    win32::WindowTable::Instance().Write(hwnd, [&](win32::WindowRecord& r) {
        alive = !r.destroying;
        taken = r.dropTarget != nullptr;
        if (alive && !taken) r.dropTarget = pDropTarget;
    });
    if (!alive) return DRAGDROP_E_INVALIDHWND;
    if (taken) return DRAGDROP_E_ALREADYREGISTERED;
    pDropTarget->AddRef();
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    IDropTarget* target = nullptr;
    win32::WindowTable::Instance().Write(hwnd, [&](win32::WindowRecord& r) { std::swap(target, r.dropTarget); });
    if (target == nullptr) return DRAGDROP_E_NOTREGISTERED;
    // Outside the table's lock: the last Release may run any code.
    target->Release();
    return S_OK;
}

namespace win32 {

IDropTarget* GetRegisteredDropTarget(HWND hwnd) {
    IDropTarget* target = nullptr;
    WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { target = r.dropTarget; });
    return target;
}

void ReleaseDropTargetOf(HWND hwnd) { RevokeDragDrop(hwnd); }

}  // namespace win32
