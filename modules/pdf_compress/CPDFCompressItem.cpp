/*
 * Builds a list row from its path and restores the placeholder result text.
 */
#include "CPDFCompressItem.h"

#include <mutex>

CPDFCompressItem::CPDFCompressItem(const std::wstring& path) : ConvertItem(path) {}

void CPDFCompressItem::ResetQueued() {
    ConvertItem::ResetQueued();
    std::lock_guard<std::mutex> lock(itemMutex);
    resultText = kNoResultText;
}
