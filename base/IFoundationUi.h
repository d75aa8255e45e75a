#pragma once
// What the foundation library asks of the user interface: the translator and the tip box.
// The UI kit installs its implementation at start-up; until then texts stay as written and
// a tip box becomes a line on stderr.

#include <string>
#include <vector>

#include "WinTypes.h"

class IFoundationUi {
public:
    virtual ~IFoundationUi() = default;
    // The translation of `text` in `context`; the text itself when the table has none.
    virtual std::wstring Translate(const std::wstring& text, const std::wstring& context) = 0;
    // A modal tip box over the top owner with a title, lines of text and two buttons.
    // Returns the box's end code.
    virtual int ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines,
                           const std::wstring& okText, const std::wstring& cancelText) = 0;
};

// The installed interface, never null. A null argument restores the default.
IFoundationUi& FoundationUi();
void SetFoundationUi(IFoundationUi* ui);

// The translation of `text` in the "text" context, for code below the kit.
inline std::wstring TrText(const std::wstring& text) { return FoundationUi().Translate(text, L"text"); }
