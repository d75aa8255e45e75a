#pragma once
// One row of the PDF-to-image list: a source PDF, its page count and its own page selection.
// Held by std::shared_ptr between the list, its mission and an in-flight 1045 (see ConvertItem).
// The page selection is written on the UI thread and copied by the mission's worker: both go
// through the accessors, under itemMutex.

#include <string>

#include "ConvertItem.h"
#include "PdfPageSelection.h"

class CPDF2ImageItem : public ConvertItem {
public:
    // Counts the pages with Ghostscript: takes as long as Ghostscript needs to open the file.
    explicit CPDF2ImageItem(const std::wstring& path);

    PdfPageSelection GetPageSelection() const;
    void SetPageSelection(const PdfPageSelection& selection);

    const int pageCount;  // 0 when Ghostscript cannot read the file

private:
    PdfPageSelection m_pageSelection;  // under itemMutex
};
