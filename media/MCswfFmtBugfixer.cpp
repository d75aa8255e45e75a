#include "MCswfFmtBugfixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include <zlib.h>

#include "MediaInfoQuery.h"
#include "MediaText.h"
#include "SourceFile.h"

namespace {

// The header after the signature, version and file size: a frame rectangle of at most 17 bytes,
// the frame rate and the frame count.
constexpr size_t kSwfHeaderBytes = 21;
// How much of a compressed (CWS) file is inflated for its header: far more than any encoder
// needs to compress 21 bytes.
constexpr size_t kSwfPackedHeaderBytes = 4096;

// The header's bytes after the first 8, inflated when the file is compressed; empty when it is
// no SWF or its header cannot be read.
std::string SwfHeader(const std::string& path) {
    win32::SourceStream file(path);
    char packed[kSwfPackedHeaderBytes];
    file.read(packed, sizeof packed);
    const size_t read = size_t(file.gcount());
    if (read < 8) return {};
    const std::string signature(packed, 3);
    if (signature == "FWS") return std::string(packed + 8, std::min(read - 8, kSwfHeaderBytes));
    if (signature != "CWS") return {};
    char header[kSwfHeaderBytes];
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(packed + 8);
    stream.avail_in = uInt(read - 8);
    stream.next_out = reinterpret_cast<Bytef*>(header);
    stream.avail_out = sizeof header;
    // One call: the input is all there is, and the output stops at the header's end.
    const int status = inflate(&stream, Z_SYNC_FLUSH);
    const size_t inflated = sizeof header - stream.avail_out;
    inflateEnd(&stream);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return {};
    return std::string(header, inflated);
}

// Seconds the SWF header in `path` states (its frame count at its frame rate); 0 for none.
double SwfHeaderSeconds(const std::string& path) {
    const std::string header = SwfHeader(path);
    if (header.empty()) return 0;
    const size_t bits = uint8_t(header[0]) >> 3;  // per coordinate of the frame rectangle
    const size_t at = (5 + 4 * bits + 7) / 8;
    if (header.size() < at + 4) return 0;
    const double rate = uint8_t(header[at + 1]) + uint8_t(header[at]) / 256.0;  // 8.8 fixed point
    const unsigned frames = uint8_t(header[at + 2]) | unsigned(uint8_t(header[at + 3])) << 8;
    return rate > 0 ? frames / rate : 0;
}

}  // namespace

std::shared_ptr<IFmtBugfixer> MCswfFmtBugfixer::Create() {
    return std::make_shared<MCswfFmtBugfixer>();
}

bool MCswfFmtBugfixer::Fix(AVFormatContext* context) {
    if (!context || !context->iformat || !context->url) return false;
    double seconds = QueryMediaInfoDuration(Utf8ToWide(context->url));
    // MediaInfo reads no compressed header from a copy cut short; the header alone says it.
    if (seconds <= 0) seconds = SwfHeaderSeconds(context->url);
    const int64_t duration = static_cast<int64_t>(std::trunc(seconds)) * 1000000;
    // Unknown (no library, no answer) keeps FFmpeg's own duration instead of zeroing it.
    if (duration <= 0) return false;
    context->duration = duration;
    // The header's frame count states the length: the source is held to it as to any other.
    context->duration_estimation_method = AVFMT_DURATION_FROM_STREAM;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        stream->duration = av_rescale_q(duration, AV_TIME_BASE_Q, stream->time_base);
    }
    return true;
}
