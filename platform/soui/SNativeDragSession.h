#pragma once
// One drag over one host window as the window system reports it, turned into the calls OLE
// makes on the window's registered drop target: DragEnter on the first move, DragOver on the
// next, DragLeave, or Drop with the file list. Points come in client pixels and reach the
// target in screen pixels. Without a registered target nothing is accepted. UI thread only.

#include "CPoint.h"
#include "SDropFilesDataObject.h"

namespace SOUI {

class SHostWnd;

class SNativeDragSession {
public:
    // `hwnd` the host window the drag is over.
    explicit SNativeDragSession(HWND hwnd) : m_hwnd(hwnd) {}
    ~SNativeDragSession() { Leave(); }
    SNativeDragSession(const SNativeDragSession&) = delete;
    SNativeDragSession& operator=(const SNativeDragSession&) = delete;

    // The effect the target would apply (DROPEFFECT_NONE without a target); `allowed` is what
    // the source permits.
    DWORD Over(const CPoint& ptClient, DWORD keyState, DWORD allowed);
    // The drag left the window without a drop.
    void Leave();
    // Drops `paths` (none: data without a file list) at the point; the target's result, its
    // effect in `*effect` (may be null). DRAGDROP_E_NOTREGISTERED when the window has no target.
    HRESULT Drop(const CPoint& ptClient, DWORD keyState, DWORD allowed, const DropPathList& paths,
                 DWORD* effect = nullptr);
    bool IsInside() const { return m_target != nullptr; }

private:
    POINTL ScreenPoint(const CPoint& ptClient) const;

    HWND m_hwnd;
    SComPtr<IDropTarget> m_target;  // entered, not yet left or dropped on
    SComPtr<SDropFilesDataObject> m_data;
};

// Drives the window's registered target as a drop of `paths` (none: data without a file list)
// at a client point of `host` would: DragEnter, then Drop. The drop's result, or
// DRAGDROP_E_NOTREGISTERED; the effect in `*effect` (may be null).
HRESULT SimulateDrop(SHostWnd& host, const CPoint& ptClient, const DropPathList& paths, DWORD* effect = nullptr);

}  // namespace SOUI
