/*
 * Holds the entered drop target and its data object between calls, so one drag gives a matched
 * sequence of target calls. Over enters or moves, and either Leave or Drop ends the stay; after
 * that the next Over enters afresh.
 */
#include "SNativeDragSession.h"

#include "SHostWnd.h"

namespace SOUI {

POINTL SNativeDragSession::ScreenPoint(const CPoint& ptClient) const {
    POINT pt{ptClient.x, ptClient.y};
    ::ClientToScreen(m_hwnd, &pt);
    return POINTL{pt.x, pt.y};
}

DWORD SNativeDragSession::Over(const CPoint& ptClient, DWORD keyState, DWORD allowed) {
    DWORD effect = allowed;
    if (m_target != nullptr) {
        m_target->DragOver(keyState, ScreenPoint(ptClient), &effect);
        return effect;
    }
    IDropTarget* target = win32::GetRegisteredDropTarget(m_hwnd);
    if (target == nullptr) return DROPEFFECT_NONE;
    // The session takes its own reference, since it keeps the target across later calls.
    target->AddRef();
    m_target.reset(target);
    m_data = SDropFilesDataObject::Create();
    m_target->DragEnter(m_data.get(), keyState, ScreenPoint(ptClient), &effect);
    return effect;
}

void SNativeDragSession::Leave() {
    // Taking the target out of the member first makes IsInside false during DragLeave, and a
    // second Leave, such as the destructor's, does nothing.
    SComPtr<IDropTarget> target = std::move(m_target);
    m_data.reset();
    if (target != nullptr) target->DragLeave();
}

HRESULT SNativeDragSession::Drop(const CPoint& ptClient, DWORD keyState, DWORD allowed, const DropPathList& paths,
                                 DWORD* effect) {
    // A drop with no earlier move still has to enter the target first.
    if (m_target == nullptr) Over(ptClient, keyState, allowed);
    SComPtr<IDropTarget> target = std::move(m_target);
    SComPtr<SDropFilesDataObject> data = std::move(m_data);
    HRESULT hr = DRAGDROP_E_NOTREGISTERED;
    DWORD dropEffect = DROPEFFECT_NONE;
    if (target != nullptr) {
        dropEffect = allowed;
        // The file list is filled in only now; during DragEnter and DragOver the data object has
        // not been given the paths.
        data->SetFiles(paths);
        hr = target->Drop(data.get(), keyState, ScreenPoint(ptClient), &dropEffect);
    }
    if (effect != nullptr) *effect = dropEffect;
    return hr;
}

HRESULT SimulateDrop(SHostWnd& host, const CPoint& ptClient, const DropPathList& paths, DWORD* effect) {
    SNativeDragSession session(host.GetHostHwnd());
    const DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    session.Over(ptClient, MK_LBUTTON, allowed);
    return session.Drop(ptClient, MK_LBUTTON, allowed, paths, effect);
}

}  // namespace SOUI
