/*
 * Binds a page to its part window and finds the page's child controls by name and type. The
 * finders share one template that holds the null check, so a page whose part window is missing
 * gets null from each of them.
 */
#include "IModulePart.h"

#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "SRadioBox.h"

namespace {

// Null stands both for no part window and for a name not found, so callers test the result before
// using it.
template <class T>
T* FindTyped(SOUI::SCtrlPart* part, const SOUI::SStringW& name) {
    return part != nullptr ? part->FindChildByName2<T>(name) : nullptr;
}

}  // namespace

// The base handler and this class keep the same two pointers; nothing here deletes either.
IModulePart::IModulePart(SDlgMain* mainWindow, SOUI::SCtrlPart* partWindow)
    : SOUI::ISCtrlPartHandler(mainWindow, partWindow), mainWindow(mainWindow), partWindow(partWindow) {}

IModulePart::~IModulePart() = default;

SOUI::SProgress* IModulePart::FindChildProgress(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SProgress>(partWindow, name);
}
SOUI::SComboBoxEx* IModulePart::FindChildComboBoxEx(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SComboBoxEx>(partWindow, name);
}
SOUI::SMCListViewEx* IModulePart::FindChildMCListViewEx(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SMCListViewEx>(partWindow, name);
}
SOUI::SRadioBox* IModulePart::FindChildRadio(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SRadioBox>(partWindow, name);
}
SOUI::SCtrlEditEx* IModulePart::FindChildEditEx(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SCtrlEditEx>(partWindow, name);
}
SOUI::SCtrlHeaderCtrl* IModulePart::FindChildCtrlHeader(const SOUI::SStringW& name) const {
    return FindTyped<SOUI::SCtrlHeaderCtrl>(partWindow, name);
}
