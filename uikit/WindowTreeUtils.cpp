#include "WindowTreeUtils.h"

#include <functional>

namespace SOUI {

namespace {

// Children by index, leaves at once, a child with children through its own walk, the window
// itself last. Returns what `visit` answered for `window`.
BOOL WalkLeavesFirst(SWindow* window, const std::function<BOOL(SWindow*)>& visit) {
    const int count = window->GetChildrenCount();
    for (int i = 1; i <= count; ++i) {
        SWindow* child = window->GetChild(i);
        if (child == nullptr) continue;
        if (child->GetChildrenCount() > 0) {
            WalkLeavesFirst(child, visit);
        } else {
            visit(child);
        }
    }
    return visit(window);
}

}  // namespace

BOOL RegisterDropTargetTree(SWindow* window, IDropTarget* target) {
    if (window == nullptr) return FALSE;
    return WalkLeavesFirst(window, [target](SWindow* w) -> BOOL {
        ISwndContainer* container = w->GetContainer();
        return container != nullptr ? container->RegisterDragDrop(w->GetSwnd(), target) : FALSE;
    });
}

void HookEditControls(SWindow* window) {
    if (window == nullptr) return;
    WalkLeavesFirst(window, [](SWindow* w) -> BOOL {
        if (!w->IsClass(L"edit")) return FALSE;
        w->SubscribeEvent(EventCtxMenu::EventID, Subscriber(&MarkEventHandled));
        return TRUE;
    });
}

bool MarkEventHandled(EventArgs* pEvt) {
    // Only the context-menu event carries this cancel flag; anything else is left alone.
    if (auto* ctx = dynamic_cast<EventCtxMenu*>(pEvt)) ctx->bCancel = TRUE;
    return true;
}

}  // namespace SOUI
