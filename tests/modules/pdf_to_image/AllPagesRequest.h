#pragma once
// The request of the PDF-to-image tests that render every page of a PDF.

#include <filesystem>
#include <string>

#include "CPdfPageRenderer.h"
#include "Utf.h"

namespace pdf_image_test {

// Every page of `pdf` into `folder` as `extension` pictures at `dpi`.
inline PdfRenderRequest AllPagesRequest(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                                        const std::wstring& extension, int dpi) {
    PdfRenderRequest r;
    r.sourcePath = win32::DecodeUtf8(pdf.string());
    r.extension = extension;
    r.outputFolder = win32::DecodeUtf8(folder.string()) + L"/";
    r.dpi = dpi;
    r.rangeText = L"1-";
    return r;
}

}  // namespace pdf_image_test
