#pragma once
// Pages drawn by poppler's core with the settings poppler-cpp's page_renderer uses, so the
// pixels are the same, but the drawing surface itself is handed over: page_renderer returns a
// copy of it, holding every page twice while it copies.

#include <memory>

class PDFDoc;
struct RenderedPage;

class PdfCoreDocument {
public:
    // `bytes` must outlive this. poppler's global settings must be set up, as they are while a
    // poppler::document lives. Valid() is false when poppler cannot open the bytes.
    PdfCoreDocument(const char* bytes, int length);
    ~PdfCoreDocument();
    PdfCoreDocument(const PdfCoreDocument&) = delete;
    PdfCoreDocument& operator=(const PdfCoreDocument&) = delete;

    bool Valid() const;
    // Page `index` (0-based) whole at `dpi`, unturned, drawn as page_renderer::render_page draws
    // it with `hints` (poppler::page_renderer's render hints); null on failure. Not thread-safe,
    // as poppler's rendering is not.
    RenderedPage* Draw(int index, int dpi, unsigned int hints);

private:
    std::unique_ptr<PDFDoc> m_doc;
};
