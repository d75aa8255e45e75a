#pragma once
// The busy mask: a translucent sheet with the loading animation laid over the main window while
// a page cancels or stops its work. Made hidden by the main window's initialisation, shown and
// hidden by the main window's messages 1035 and 1036. UI thread only.

#include "SDlgBaseWnd.h"

class SDlgMoDal : public SOUI::SDlgBaseWnd {
public:
    SDlgMoDal() : SDlgBaseWnd(L"LAYOUT:XML_MODALDLG") {}
};
