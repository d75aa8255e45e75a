#pragma once
// What a row of the PDF-to-image list does with page selections: the text its selection button
// shows, and the edit of its selection through the page-selection dialog. UI thread.

#include <functional>
#include <string>

#include "CPDF2ImageItem.h"
#include "PdfPageSelection.h"

namespace SOUI {
class SWindow;
}

// The selection button's text for a row of `pageCount` pages whose own selection is `own` (the
// shared one counts instead while it applies to all), translated: "前%d页", "后%d页" (counts
// capped at the page count), "奇数页", "偶数页", "自定义:%s" with the normalised list,
// "自定义:共%d页" for a list that yields no page, else "全部".
std::wstring RowPageSelectionText(const PdfPageSelection& own, int pageCount);

// Shows `text` on a row's selection button (may be null): as a whole when it fits the button's
// client width at its font, else its longest head followed by "…" with the whole text as the
// button's tooltip (no tooltip when it fits).
void ShowRowPageSelectionText(SOUI::SWindow* button, const std::wstring& text);

// Runs the page-selection dialog on the row's selection (or the shared one while it applies to
// all), fitted to the row's pages. After OK the row takes the dialog's selection, and the shared
// selection becomes it too while it applies to all; true then. `runDialog` gets the starting
// selection, returns the dialog's end code and leaves the dialog's selection in its argument.
bool EditRowPageSelection(CPDF2ImageItem& item, const std::function<int(PdfPageSelection&)>& runDialog);

// The program's dialog: SDlgSelectPdfPage run over the modal stack's top owner.
int RunPageSelectionDialog(PdfPageSelection& selection);
