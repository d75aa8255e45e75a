#include "SClipboard.h"

#include <gdk/gdk.h>

#include "SGtkClipboard.h"
#include "SRecordingClipboard.h"

namespace SOUI {

namespace {

std::shared_ptr<IClipboard>& Installed() {
    static std::shared_ptr<IClipboard> clipboard;
    return clipboard;
}

}  // namespace

IClipboard& SClipboard::Get() {
    if (Installed() != nullptr) return *Installed();
    // A display is open once the program chose GTK (SDisplaySetup); headless runs record.
    if (gdk_display_get_default() != nullptr) {
        static SGtkClipboard gtk;
        return gtk;
    }
    static SRecordingClipboard recorder;
    return recorder;
}

void SClipboard::Install(std::shared_ptr<IClipboard> clipboard) { Installed() = std::move(clipboard); }

}  // namespace SOUI
