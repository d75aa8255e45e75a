#pragma once
// How the modal stack ends a dialog that was opened after one that ends: every modal dialog
// (and the file dialog wrapper) implements it. Not owned by the stack.

#include "WinUser.h"

class IDlgRecall {
public:
    // Ends the dialog with code 100; returns 100.
    virtual int Recall() = 0;
    // The dialog's window; null before it is created and after it is destroyed.
    virtual HWND GetHwnd() const = 0;
    // Whether a recall still has something to end: by default, its window lives.
    virtual bool IsOpen() const { return IsWindow(GetHwnd()) != FALSE; }

protected:
    ~IDlgRecall() = default;
};
