#pragma once
// Where an edit puts copied text and takes pasted text from: GTK's clipboard on a display, a recorder without one.

#include "SString.h"

namespace SOUI {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces the clipboard's content with `text`; false when it could not be placed.
    virtual bool SetText(const SStringW& text) = 0;
    // The clipboard's text; false when it holds none.
    virtual bool GetText(SStringW* text) = 0;
};

}  // namespace SOUI
