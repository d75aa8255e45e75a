#pragma once
// Chooses what shows the kit's windows for the whole program. With a display: GTK windows,
// Pango text, the GDK screen and GTK's file chooser as the open dialog. Without one the kit's
// defaults stay (off-screen hosts, the fixed measurer, the headless screen, no open dialog),
// which is what tests build on. Start-up calls it once, after making the application and
// before the first window; UI thread.

#include "SApplication.h"

namespace SOUI {

class SDisplaySetup {
public:
    // True when a display is used: PELLORA_HEADLESS is unset and GTK opened one. The locale the
    // program chose stays (GTK's start would take the environment's).
    static bool Install(SApplication& app);
    // The same, with the display question already answered.
    static bool Install(SApplication& app, bool hasDisplay);
};

}  // namespace SOUI
