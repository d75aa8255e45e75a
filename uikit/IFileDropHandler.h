#pragma once
// What a page (or the main window) does with files dragged onto it; called by its CDropTarget
// on the UI thread.

#include "DropFiles.h"
#include "OleDragDrop.h"

class IFileDropHandler {
public:
    // The dropped list (read it with DragQueryFileW during the call; keep nothing of the handle),
    // or null when the drop carried no file list.
    virtual void OnDrop(HDROP hDrop) = 0;
    // A drag came over the owner's windows: show the drop hint.
    virtual void OnDragEnter() = 0;
    // The drag left without a drop: hide the hint.
    virtual void OnDragLeave() = 0;

    // Screen point of the last drag enter or drop, written before each of those calls.
    POINTL lastDropPoint{0, 0};

protected:
    ~IFileDropHandler() = default;
};
