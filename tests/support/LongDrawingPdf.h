#pragma once
// A PDF whose one page takes a decoder many seconds in a single drawing step: a 200 x 200 pt page
// holding a valid 60000 x 60000 one-bit picture, its blank rows deflated twice (a file of about
// 1.5 KB). poppler reads it row by row, as pdftoppm does in about 16 s. Needs zlib.

#include <zlib.h>

#include <string>

#include "PdfObjects.h"

namespace testing_support {

namespace long_drawing {

// `rows` blank rows of `rowBytes` bytes deflated, a row at a time.
inline std::string DeflatedBlankRows(size_t rowBytes, size_t rows) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return std::string();
    const std::string row(rowBytes, '\0');
    std::string out;
    char chunk[65536];
    for (size_t r = 0; r <= rows; ++r) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = r < rows ? static_cast<uInt>(row.size()) : 0;
        const int flush = r < rows ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.append(chunk, sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

inline std::string DeflatedOnceMore(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  bytes.size(), 9) != Z_OK) {
        return std::string();
    }
    out.resize(size);
    return out;
}

}  // namespace long_drawing

// The file's bytes; empty when zlib failed.
inline std::string LongDrawingPdf() {
    constexpr int kSide = 60000;
    const std::string data = long_drawing::DeflatedOnceMore(long_drawing::DeflatedBlankRows(kSide / 8, kSide));
    if (data.empty()) return std::string();
    const std::string content = "q 200 0 0 200 0 0 cm /I Do Q";
    return shell_testing::PdfFromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /I 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " + std::to_string(kSide) +
             " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/FlateDecode /FlateDecode] /Length " +
             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
}

}  // namespace testing_support
