#include "CImage2PDFItem.h"

#include <mutex>

CImage2PDFItem::CImage2PDFItem(const std::wstring& path, const SizeProbe& probe) : ConvertItem(path) {
    sourceStream.close();
    int32_t w = 0;
    int32_t h = 0;
    if (probe && probe(path, w, h) && w > 0 && h > 0) {
        width = w;
        height = h;
    }
}

void CImage2PDFItem::SetOutputPath(const std::wstring& output) {
    std::lock_guard<std::mutex> lock(itemMutex);
    outputPath = output;
}

std::wstring CImage2PDFItem::GetOutputPath() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return outputPath;
}

void CImage2PDFItem::SetError(int32_t code, const std::wstring& text) {
    std::lock_guard<std::mutex> lock(itemMutex);
    errorCode = code;
    errorText = text;
}

std::wstring CImage2PDFItem::GetErrorText() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return errorText;
}

int32_t CImage2PDFItem::GetErrorCode() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return errorCode;
}
