#pragma once
// The drop target a host registers for its window: it hands each drag to the target
// registered for the widget under the cursor, or for its nearest ancestor that has one. When
// the cursor moves to a widget with another target, the old one gets DragLeave and the new one
// DragEnter; widgets sharing one target are one drop area. Owned by its SHostWnd (references
// are counted, the host's end deletes it); UI thread only.

#include "OleDragDrop.h"
#include "SUnknownImpl.h"
#include "SWindow.h"

namespace SOUI {

class SHostWnd;

class SDropTargetDispatcher : public SUnknownImpl<IDropTarget> {
public:
    // `host` borrowed, outlives the dispatcher.
    explicit SDropTargetDispatcher(SHostWnd& host) : m_host(host) {}
    ~SDropTargetDispatcher() override;

    // Points are in screen pixels and reach the widgets' targets as they came. Without a
    // target under the cursor the effect is DROPEFFECT_NONE.
    HRESULT DragEnter(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) override;

    // The target the current drag is over; null when none.
    IDropTarget* GetCurrentTarget() const { return m_current.get(); }

protected:
    HRESULT OnQueryInterface(REFIID riid, void** ppv) override;
    // The host owns it: the last registration letting go deletes nothing.
    void OnFinalRelease() override {}

private:
    // The target of the widget under a screen point, or of its nearest ancestor with one.
    IDropTarget* TargetAt(POINTL pt) const;
    // Makes `target` the current one: DragLeave to the old, DragEnter to the new.
    void SwitchTo(IDropTarget* target, DWORD keyState, POINTL pt, DWORD* pdwEffect);
    void EndDrag();

    SHostWnd& m_host;
    SComPtr<IDropTarget> m_current;
    SComPtr<IDataObject> m_data;
};

}  // namespace SOUI
