/*
 * Forwards one window-level drag to the drop targets of the widgets beneath it. Each enter, move
 * and drop looks up the target under the point and, if it differs from the current one, goes
 * through SwitchTo. The current target and the data object are held by reference from enter until
 * leave or drop, so a target entered later still receives the data.
 */
#include "SDropTargetDispatcher.h"

#include "SHostWnd.h"

namespace SOUI {

namespace {

void Refuse(DWORD* pdwEffect) {
    if (pdwEffect != nullptr) *pdwEffect = DROPEFFECT_NONE;
}

}  // namespace

SDropTargetDispatcher::~SDropTargetDispatcher() = default;

HRESULT SDropTargetDispatcher::OnQueryInterface(REFIID riid, void** ppv) {
    if (riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
}

IDropTarget* SDropTargetDispatcher::TargetAt(POINTL pt) const {
    if (!m_host.IsWindow() || m_host.GetRoot() == nullptr) return nullptr;
    POINT client{pt.x, pt.y};
    if (!::ScreenToClient(m_host.GetHostHwnd(), &client)) return nullptr;
    const SWND hit = m_host.GetRoot()->SwndFromPoint(CPoint(client.x, client.y));
    // The nearest registration wins: a child's own target hides its parent's, and a child without
    // one uses its parent's.
    for (const SWindow* w = SWindow::GetWindowFromSwnd(hit); w != nullptr; w = w->GetParent()) {
        if (IDropTarget* target = m_host.GetDropTarget(w->GetSwnd())) return target;
    }
    return nullptr;
}

void SDropTargetDispatcher::SwitchTo(IDropTarget* target, DWORD keyState, POINTL pt, DWORD* pdwEffect) {
    // Referenced first: the old target's DragLeave may unregister the new one.
    SComPtr<IDropTarget> next(target);
    // SComPtr takes over a reference instead of adding one, hence the explicit AddRef.
    if (target != nullptr) target->AddRef();
    SComPtr<IDropTarget> old = std::move(m_current);
    if (old != nullptr) old->DragLeave();
    m_current = std::move(next);
    if (m_current == nullptr) {
        Refuse(pdwEffect);
        return;
    }
    m_current->DragEnter(m_data.get(), keyState, pt, pdwEffect);
}

HRESULT SDropTargetDispatcher::DragEnter(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) {
    // Ends a drag still in progress, so its target gets DragLeave before the new data replaces the
    // old.
    EndDrag();
    if (pDataObj != nullptr) pDataObj->AddRef();
    m_data.reset(pDataObj);
    SwitchTo(TargetAt(pt), keyState, pt, pdwEffect);
    return S_OK;
}

HRESULT SDropTargetDispatcher::DragOver(DWORD keyState, POINTL pt, DWORD* pdwEffect) {
    IDropTarget* target = TargetAt(pt);
    if (target != m_current.get()) {
        SwitchTo(target, keyState, pt, pdwEffect);
        // The new target's DragEnter has already set the effect for this point, so no DragOver
        // follows.
        return S_OK;
    }
    if (m_current == nullptr) {
        Refuse(pdwEffect);
        return S_OK;
    }
    return m_current->DragOver(keyState, pt, pdwEffect);
}

HRESULT SDropTargetDispatcher::DragLeave() {
    EndDrag();
    return S_OK;
}

HRESULT SDropTargetDispatcher::Drop(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) {
    // The drop may bring another data object than the enter did; it is stored first so that a
    // target entered below sees the new one.
    if (pDataObj != m_data.get()) {
        if (pDataObj != nullptr) pDataObj->AddRef();
        m_data.reset(pDataObj);
    }
    // The drop lands where it is released, which a last move may not have reported.
    IDropTarget* target = TargetAt(pt);
    if (target != m_current.get()) SwitchTo(target, keyState, pt, pdwEffect);
    // The drag state is cleared before the target runs, so calls made from inside its Drop find no
    // drag in progress; the local reference keeps the target alive meanwhile.
    SComPtr<IDropTarget> current = std::move(m_current);
    m_data.reset();
    if (current == nullptr) {
        Refuse(pdwEffect);
        return S_OK;
    }
    return current->Drop(pDataObj, keyState, pt, pdwEffect);
}

void SDropTargetDispatcher::EndDrag() {
    // Detached before DragLeave is called, so a nested EndDrag cannot notify the same target
    // twice.
    SComPtr<IDropTarget> old = std::move(m_current);
    m_data.reset();
    if (old != nullptr) old->DragLeave();
}

}  // namespace SOUI
