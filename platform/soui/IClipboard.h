#pragma once
// Where an edit puts copied text: GTK's clipboard on a display, a recorder without one.

#include "SString.h"

namespace SOUI {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces the clipboard's content with `text`; false when it could not be placed.
    virtual bool SetText(const SStringW& text) = 0;
};

}  // namespace SOUI
