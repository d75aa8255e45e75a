#pragma once
// A host's tooltip: told which widget's tip to show and when to clear it, and sees the
// host's mouse messages. It is also a filter of the host's message loop.

#include "CRect.h"
#include "ISwndContainer.h"
#include "SMessageLoop.h"
#include "SString.h"

namespace SOUI {

// Which tip is shown: the widget and a cookie of its own.
struct TIPID {
    SWND swnd = 0;
    DWORD dwCookie = 0;
};

class IToolTip : public IMessageFilter {
public:
    // The pointer rests on a widget with a tip: `rc` its rectangle (host client), `text` the tip.
    virtual void UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int scale) = 0;
    virtual void ClearTip() = 0;
    // Mouse messages of the host, before the widgets see them.
    virtual void RelayEvent(const MSG* pMsg) = 0;
};

}  // namespace SOUI
