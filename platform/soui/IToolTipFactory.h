#pragma once
// Makes and destroys the default tooltip of each host (the application holds one).

#include "WinUser.h"

namespace SOUI {

class IToolTip;

class IToolTipFactory {
public:
    virtual ~IToolTipFactory() = default;
    virtual IToolTip* CreateToolTip(HWND hOwner) = 0;
    virtual void DestroyToolTip(IToolTip* tip) = 0;
};

}  // namespace SOUI
