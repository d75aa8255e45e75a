#pragma once
// Makes the program's widget classes usable in layouts: one factory per class with the
// application's factory manager, in a fixed order, never replacing a registered one.

namespace SOUI {

class SApplication;

// Once at start-up, after the application object exists and before any layout is loaded.
void RegisterWidgetFactories(SApplication& app);

}  // namespace SOUI
