#pragma once
// What the feature pages show around a drop: the drop zone's hover while a drag is over it, and
// the tip for a drop that carried no file list. UI thread.

namespace SOUI {
class SWindow;
}

// The drop zone (may be null) takes the hover look while `over` and it is visible; loses it
// otherwise.
void SetDropZoneHover(SOUI::SWindow* dropZone, bool over);
// The modal tip "您选择的文件名或文件路径异常，请调整文件名或路径后再试".
void ShowNoFileListTip();
