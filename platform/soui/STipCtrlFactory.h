#pragma once
// The application's default tooltip factory: plain STipCtrl objects.

#include "IToolTipFactory.h"
#include "STipCtrl.h"

namespace SOUI {

class STipCtrlFactory : public IToolTipFactory {
public:
    IToolTip* CreateToolTip(HWND hOwner) override { return new STipCtrl(hOwner); }
    void DestroyToolTip(IToolTip* tip) override { delete tip; }
};

}  // namespace SOUI
