#include "WidgetRegistration.h"

#include "SApplication.h"
#include "SCaptionEx.h"
#include "SChatEdit.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlIConEx.h"
#include "SCtrlPart.h"
#include "SGifPlayer.h"
#include "SHeaderCtrlEx.h"
#include "SImageWndEx.h"
#include "SListBoxEx.h"
#include "SMCListViewEx.h"
#include "SSkinGif.h"
#include "SStarsRating.h"
#include "SWitchControl.h"
#include "SWkeWebkit.h"

namespace SOUI {

void RegisterWidgetFactories(SApplication& app) {
    // A duplicate keeps the first factory; nothing else can fail.
    app.RegisterWindowClass<SMCListViewEx>();
    app.RegisterWindowClass<SHeaderCtrlEx>();
    app.RegisterWindowClass<SCtrlPart>();
    app.RegisterWindowClass<SCaptionEx>();
    app.RegisterWindowClass<SCtrlHeaderCtrl>();
    app.RegisterWindowClass<SCtrlIConEx>();
    // Start-up loads the web engine here; no factory touches it.
    app.RegisterWindowClass<SWkeWebkit>();
    app.RegisterWindowClass<SImageWndEx>();
    app.RegisterWindowClass<SComboBoxEx>();
    app.RegisterWindowClass<SListBoxEx>();
    // The kit's animated-GIF player and skin, which the layouts and skin pools use.
    app.RegisterWindowClass<SGifPlayer>();
    app.RegisterSkinClass<SSkinGif>();
    app.RegisterWindowClass<SWitchControl>();
    app.RegisterWindowClass<SChatEdit>();
    app.RegisterWindowClass<SCtrlEditEx>();
    app.RegisterWindowClass<SStarsRating>();
}

}  // namespace SOUI
