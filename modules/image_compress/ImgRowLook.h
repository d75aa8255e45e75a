#pragma once
// What the image list's rows and the page's total show, derived from the items: the row look
// (the PDF pages' record, with the image list's states and skins) and the total progress by
// the PDF pages' rule. Pure; UI thread callers hand in copies.

#include <vector>

#include "BatchProgress.h"
#include "CiImageItem.h"
#include "ConvertRowLook.h"

// By `result` for the status cell and the open and remove buttons, by `runState` for the start
// button. Texts are translated.
ConvertRowLook ImgRowLookFor(const CiImageItem& item);

// Rows never queued (result -2) take no part; a failed row counts as complete; a stopping row
// counts as not done and adds nothing.
BatchProgress ImgBatchProgress(const std::vector<CiImageItem>& items);
