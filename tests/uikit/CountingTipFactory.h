#pragma once
// The kit's default tooltip factory, counting what it makes and destroys, so tests see that
// every default tooltip is destroyed exactly once.

#include "STipCtrlFactory.h"

namespace uikit_testing {

class CountingTipFactory : public SOUI::STipCtrlFactory {
public:
    SOUI::IToolTip* CreateToolTip(HWND hOwner) override {
        ++created;
        return STipCtrlFactory::CreateToolTip(hOwner);
    }
    void DestroyToolTip(SOUI::IToolTip* tip) override {
        ++destroyed;
        STipCtrlFactory::DestroyToolTip(tip);
    }

    int created = 0;
    int destroyed = 0;
};

}  // namespace uikit_testing
