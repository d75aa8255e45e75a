/*
 * Swaps the host's default tooltip for an SMgrTooltip and undoes it later, keeping the message
 * loop's filters and the host's slot in step.
 */
#include "TooltipManagerSwap.h"

#include <memory>

#include "SApplication.h"
#include "SMgrTooltip.h"

namespace SOUI {

bool InstallTooltipManager(SHostWnd& host) {
    if (!host.HasDefaultToolTip()) return false;
    SMessageLoop* loop = host.GetMsgLoop();
    IToolTip* kitTip = host.GetToolTip();
    // Loop and slot let go of the old tooltip before the factory destroys it, so neither keeps a
    // dangling pointer.
    if (loop != nullptr) loop->RemoveMessageFilter(kitTip);
    host.SetToolTip(nullptr);
    SApplication* app = SApplication::getSingletonPtr();
    if (app != nullptr && app->GetToolTipFactory() != nullptr) app->GetToolTipFactory()->DestroyToolTip(kitTip);

    auto manager = std::make_unique<SMgrTooltip>();
    // Remembered so that removal leaves this same loop without asking the host again.
    manager->SetFilterLoop(loop);
    if (loop != nullptr) loop->AddMessageFilter(manager.get());
    host.SetToolTip(manager.release());  // the slot owns it until RemoveTooltipManager
    return true;
}

void RemoveTooltipManager(SHostWnd& host) {
    std::unique_ptr<SMgrTooltip> manager(dynamic_cast<SMgrTooltip*>(host.GetToolTip()));
    if (manager == nullptr) return;
    if (SMessageLoop* loop = manager->GetFilterLoop()) loop->RemoveMessageFilter(manager.get());
    host.SetToolTip(nullptr);
}

}  // namespace SOUI
