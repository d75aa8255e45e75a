#include "WidgetRegistration.h"

#include "SApplication.h"
#include "SCaptionEx.h"
#include "SCtrlPart.h"

namespace SOUI {

void RegisterWidgetFactories(SApplication& app) {
    // A duplicate keeps the first factory; nothing else can fail.
    app.RegisterWindowClass<SCtrlPart>();
    app.RegisterWindowClass<SCaptionEx>();
}

}  // namespace SOUI
