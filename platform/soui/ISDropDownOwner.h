#pragma once
// What a drop-down window asks of the widget that opened it: the widget itself, and the two
// moments it fills and empties the drop-down (at the window's WM_CREATE and WM_DESTROY).

namespace SOUI {

class SWindow;
class SDropDownWnd;

class ISDropDownOwner {
public:
    virtual ~ISDropDownOwner() = default;
    virtual SWindow* GetDropDownOwner() = 0;
    virtual void OnCreateDropDown(SDropDownWnd* pDropDown) = 0;
    virtual void OnDestroyDropDown(SDropDownWnd* pDropDown) = 0;
};

}  // namespace SOUI
