/*
 * The pages are counted once, while the row is being constructed, and the selection goes in and
 * out as whole copies under the lock.
 */
#include "CPDF2ImageItem.h"

#include <mutex>

#include "PdfPageCount.h"

CPDF2ImageItem::CPDF2ImageItem(const std::wstring& path) : ConvertItem(path), pageCount(GetPdfPageCount(path)) {}

PdfPageSelection CPDF2ImageItem::GetPageSelection() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return m_pageSelection;
}

void CPDF2ImageItem::SetPageSelection(const PdfPageSelection& selection) {
    std::lock_guard<std::mutex> lock(itemMutex);
    m_pageSelection = selection;
}
