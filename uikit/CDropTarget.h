#pragma once
// The drop target of a page's windows: accepts every drag as a copy, tells its owner when a
// drag enters or leaves, and hands it the dropped file list (CF_HDROP). Reference counted: made
// with count 1 for its creator, deleted by the last Release; each widget registration holds a
// reference. UI thread only (the count is atomic all the same).

#include "IFileDropHandler.h"
#include "SUnknownImpl.h"

class CDropTarget : public SOUI::SUnknownImpl<IDropTarget> {
public:
    // `owner` borrowed, may be null (drags are accepted and nobody is told).
    explicit CDropTarget(IFileDropHandler* owner) : m_owner(owner) {}

    // IUnknown and IDropTarget give the object; nothing else does.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT DragEnter(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragLeave() override;
    // S_OK after handing over the list; S_FALSE when the data has none (the owner gets null)
    // or its memory cannot be locked.
    HRESULT Drop(IDataObject* pDataObj, DWORD keyState, POINTL pt, DWORD* pdwEffect) override;

protected:
    ~CDropTarget() override = default;

private:
    IFileDropHandler* const m_owner;
};
