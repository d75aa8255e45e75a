#pragma once
// Services applied to a whole widget tree after its layout is loaded: one drop target for
// every window of a page, and no context menu in any text edit. UI thread only.
//
// Both walks visit a window's children by index 1..count, each child's subtree before the next
// sibling, and the window itself last: every window once, leaves before their parents.

#include "OleDragDrop.h"
#include "SEvents.h"
#include "SWindow.h"

namespace SOUI {

// Registers `target` (borrowed; each registration takes its own reference) with the container
// of every window of the tree. Returns the root's registration result; FALSE without a root.
BOOL RegisterDropTargetTree(SWindow* window, IDropTarget* target);
// Subscribes MarkEventHandled to the context-menu event of every "edit" window of the tree.
void HookEditControls(SWindow* window);
// Cancels the context menu the event announces; true (handled).
bool MarkEventHandled(EventArgs* pEvt);

}  // namespace SOUI
