#include "SwfHeader.h"

#include <algorithm>

#include <zlib.h>

#include "SourceFile.h"

namespace {

// The signature, version and stated file length.
constexpr size_t kSwfLeadBytes = 8;
// The header after them: a frame rectangle of at most 17 bytes, the frame rate and the count.
constexpr size_t kSwfHeaderBytes = 21;
// How much of a compressed (CWS) file is inflated for its header: far more than any encoder
// needs to compress 21 bytes.
constexpr size_t kSwfPackedHeaderBytes = 4096;

struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit(&stream) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

bool SwfHeader::Read(const std::string& path) {
    *this = SwfHeader();
    win32::SourceStream file(path);
    char packed[kSwfPackedHeaderBytes];
    file.read(packed, sizeof packed);
    const size_t read = size_t(file.gcount());
    if (read < kSwfLeadBytes) return false;
    const std::string signature(packed, 3);
    if (signature != "FWS" && signature != "CWS") return false;
    std::string header(packed + kSwfLeadBytes, std::min(read - kSwfLeadBytes, kSwfHeaderBytes));
    if (signature == "CWS") {
        char inflated[kSwfHeaderBytes];
        Inflater inflater;
        if (!inflater.ready) return false;
        inflater.stream.next_in = reinterpret_cast<Bytef*>(packed + kSwfLeadBytes);
        inflater.stream.avail_in = uInt(read - kSwfLeadBytes);
        inflater.stream.next_out = reinterpret_cast<Bytef*>(inflated);
        inflater.stream.avail_out = sizeof inflated;
        // One call: the input is all there is, and the output stops at the header's end.
        const int status = inflate(&inflater.stream, Z_SYNC_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        header.assign(inflated, sizeof inflated - inflater.stream.avail_out);
    }
    if (header.empty()) return false;
    const size_t bits = uint8_t(header[0]) >> 3;  // per coordinate of the frame rectangle
    const size_t at = (5 + 4 * bits + 7) / 8;
    if (header.size() < at + 4) return true;
    m_frameRate = uint8_t(header[at + 1]) + uint8_t(header[at]) / 256.0;  // 8.8 fixed point
    m_frameCount = uint8_t(header[at + 2]) | unsigned(uint8_t(header[at + 3])) << 8;
    return true;
}
