#pragma once
// The process's clipboard for the kit's widgets: GTK's when a display is open, else a
// recorder. Tests install their own. UI thread only.

#include <memory>

#include "IClipboard.h"

namespace SOUI {

class SClipboard {
public:
    // The installed clipboard, else the default for the display state at this call.
    static IClipboard& Get();
    // Replaces the clipboard for the process; null goes back to the default.
    static void Install(std::shared_ptr<IClipboard> clipboard);
};

}  // namespace SOUI
