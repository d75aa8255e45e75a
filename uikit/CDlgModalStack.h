#pragma once
// The process-wide record of the open modal dialogs, oldest first: it keeps the program's
// registered top-level windows disabled while any is open, picks the owner for a new one, and
// when a dialog ends recalls every dialog opened after it (end code 100).
// Created on first use and never destroyed; UI thread only. Dialogs and windows are not owned.

#include <vector>

#include "IDlgRecall.h"

class CDlgModalStack {
public:
    static CDlgModalStack& Instance();
    // Tests: forgets every dialog and window.
    static void ResetForTesting();

    // Ends every open menu and drop-down (SOpenPopups), appends a non-null dialog, then disables
    // every registered window. Returns 101.
    int Push(IDlgRecall* dlg);
    // Cuts the stack back to before `dlg`, then recalls the dialogs opened after it, newest first
    // (those still open); with the stack empty, re-enables the registered windows in
    // registration order. A dialog not on the stack changes nothing. Returns 100.
    int Pop(IDlgRecall* dlg);
    // Empties the stack and recalls every open dialog, newest first; re-enables the registered
    // windows. For a program that ends whatever is open.
    void RecallAll();
    // The newest visible, not minimised dialog; else the newest such registered window; else the
    // desktop window.
    HWND GetTopOwner() const;
    // Registers a top-level window once; disabled at once when a dialog is open.
    void RegisterWindow(HWND hwnd);

    bool IsEmpty() const { return m_dialogs.empty(); }
    bool IsRegistered(HWND hwnd) const;
    const std::vector<IDlgRecall*>& GetDialogs() const { return m_dialogs; }
    const std::vector<HWND>& GetWindows() const { return m_windows; }

private:
    CDlgModalStack() = default;
    void EnableWindows(BOOL enable) const;
    // Recalls those of `dialogs` still open; they have left the stack already.
    static void RecallNewestFirst(const std::vector<IDlgRecall*>& dialogs);

    std::vector<IDlgRecall*> m_dialogs;
    std::vector<HWND> m_windows;
};
