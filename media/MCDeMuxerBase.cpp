#include "MCDeMuxerBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
}

#include "DemuxerLogWatch.h"
#include "DescriptorPath.h"
#include "IFmtBugfixer.h"
#include "ScopedFd.h"
#include "SourceFile.h"
#include "SwfHeader.h"
#include "MCaacFmtBugfixer.h"
#include "MCswfFmtBugfixer.h"
#include "LocalFileUrl.h"
#include "MediaText.h"

namespace {

constexpr const char* kFunction = "MCDeMuxerBase::InitDeMuxer";

struct DictFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using ScopedDict = std::unique_ptr<AVDictionary, DictFree>;

struct FixerEntry {
    const char* formatName;
    std::shared_ptr<IFmtBugfixer> (*create)();
};
constexpr FixerEntry kFixers[] = {
    {"aac", &MCaacFmtBugfixer::Create},
    {"swf", &MCswfFmtBugfixer::Create},
};

// Transport-stream-like names are tried as MPEG-TS first: FFmpeg's probe misses some of them.
bool WantsForcedMpegTs(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && dot < slash) return false;
    const std::string extension = path.substr(dot + 1);
    return NormalizeInputExtension(extension) == "mpegts" || extension == "ykv";
}

// Demuxers of FFmpeg 5.1 that open what the source names: other local files as well as URLs.
constexpr const char* kIndirectFormats[] = {"concat", "dash", "hls", "imf", "rtp", "rtsp", "sdp"};

std::string HeldSourceUrl(int fd) { return win32::DescriptorPath(fd); }

void IdentifyTaggedVideo(AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->codec_id != AV_CODEC_ID_NONE ||
            par->codec_tag == 0)
            continue;
        const uint32_t tag = par->codec_tag;
        if (tag == MKTAG('H', '2', '6', '4')) {
            par->codec_id = AV_CODEC_ID_H264;
        } else if (tag == MKTAG('H', '2', '6', '5') || tag == MKTAG('X', '2', '6', '5') ||
                   tag == MKTAG('x', '2', '6', '5') || tag == MKTAG('H', 'E', 'V', 'C')) {
            par->codec_id = AV_CODEC_ID_HEVC;
        }
    }
}

template <size_t N>
bool DemuxedBy(const AVFormatContext* context, const char* const (&names)[N]) {
    if (!context->iformat || !context->iformat->name) return false;
    for (const char* name : names) {
        if (std::strcmp(context->iformat->name, name) == 0) return true;
    }
    return false;
}

// Demuxers whose stated length runs from time 0 to the last stamp, not from the first one.
constexpr const char* kLengthFromZeroFormats[] = {"matroska,webm"};

bool StatesLengthFromZero(const AVFormatContext* context) { return DemuxedBy(context, kLengthFromZeroFormats); }

// Demuxers whose length per stream is the end of that stream's own data (MP4 and MOV keep one
// per track). ASF gives every stream the file's length, Ogg leaves a stream that ends early
// without one, and AVI's header keeps a late start its sound data has lost.
constexpr const char* kOwnLengthFormats[] = {"mov,mp4,m4a,3gp,3g2,mj2"};

bool StatesOwnStreamLengths(const AVFormatContext* context) { return DemuxedBy(context, kOwnLengthFormats); }

// The end of the stream that ends last (µs), INT64_MIN when no stream knows its length.
int64_t LastStreamEnd(const AVFormatContext* context) {
    int64_t end = INT64_MIN;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->start_time == AV_NOPTS_VALUE || stream->duration == AV_NOPTS_VALUE) continue;
        end = std::max(end, av_rescale_q(stream->start_time + stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    return end;
}

// A source whose times start late (an MP4 or Matroska file written with an output offset of
// 10 h) states its length up to its last stamp: 10 h and 10 s for 10 s of pictures. Its length
// becomes the span from the first stamp to the last, and the overall rate follows from it.
// True when the length changed.
bool MeasureFromFirstStamp(AVFormatContext* context) {
    const int64_t start = context->start_time;
    const int64_t stated = context->duration;
    if (context->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || start == AV_NOPTS_VALUE ||
        start <= 0 || stated == AV_NOPTS_VALUE)
        return false;
    int64_t span = LastStreamEnd(context);
    if (span != INT64_MIN) span -= start;
    else if (StatesLengthFromZero(context)) span = stated - start;
    else return false;
    if (span <= 0 || span >= stated) return false;
    context->duration = span;
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    if (size > 0) context->bit_rate = av_rescale(size, 8 * AV_TIME_BASE, span);
    return true;
}

// The source states no length: neither its length nor an overall rate spread over one is known.
void ForgetLength(AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) context->streams[i]->duration = AV_NOPTS_VALUE;
    context->duration = AV_NOPTS_VALUE;
    context->bit_rate = 0;
}

// Where a container states no length (a Matroska recording written to a pipe), FFmpeg guesses
// one from the rates of the streams that state a rate, leaving out the pictures when they state
// none: PCM sound beside MJPEG pictures gave 511 s for 60 s. The guess is no length.
void ForgetLengthGuessedFromRate(AVFormatContext* context) {
    if (context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) ForgetLength(context);
}

constexpr const char* kAviFormats[] = {"avi"};
// What FFmpeg's AVI muxer leaves as a stream's count when it cannot go back to fill it in.
constexpr int64_t kAviCountPlaceholder = int64_t(1) << 30;

// An AVI states its length as its picture count in its header. A copy cut short has lost its
// index, and FFmpeg then measures each stream from the data left: the header's count is its
// stated length again, as a cut MP4 or Matroska file keeps its own. A placeholder count (a file
// written to a pipe) states no length at all; FFmpeg's guess from it is years long.
void TakeAviHeaderLength(AVFormatContext* context) {
    if (!DemuxedBy(context, kAviFormats)) return;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        // Only the placeholder itself: a header stating a year of sound counts more than it.
        if (context->streams[i]->nb_frames != kAviCountPlaceholder) continue;
        ForgetLength(context);
        return;
    }
    const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            stream->nb_frames <= 0)
            continue;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= stream->nb_frames) continue;
        stream->duration = stream->nb_frames;
        const int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t length = av_rescale_q(first + stream->nb_frames, stream->time_base, AV_TIME_BASE_Q) - start;
        if (context->duration == AV_NOPTS_VALUE || length > context->duration) context->duration = length;
    }
}

constexpr const char* kAsfFormats[] = {"asf", "asf_o"};
constexpr const char* kRealMediaFormats[] = {"rm"};
// The ASF header object and its file properties object, GUIDs as stored.
constexpr uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kAsfFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint32_t kAsfBroadcastFlag = 1;

bool ReadAt(int fd, uint8_t* buffer, size_t size, uint64_t offset) {
    return offset <= uint64_t(INT64_MAX) && ::pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// The play length (ms, from the first stamp) the file properties of the ASF header in `fd`
// state; -1 when there is none (a broadcast, or no such header). `broadcast` tells which.
int64_t AsfStatedLengthMs(int fd, bool& broadcast) {
    broadcast = false;
    uint8_t head[30];
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !ReadAt(fd, head, sizeof head, 0) || std::memcmp(head, kAsfHeaderGuid, 16) != 0)
        return -1;
    // Each object lies inside the header and the header inside the file, so every step moves
    // forward within the file, whatever sizes a damaged or crafted header states.
    const uint64_t headerEnd = std::min<uint64_t>(AV_RL64(head + 16), uint64_t(file.st_size));
    uint64_t at = sizeof head;
    uint8_t object[104];
    while (at + 24 <= headerEnd && ReadAt(fd, object, 24, at)) {
        const uint64_t size = AV_RL64(object + 16);
        if (size < 24 || size > headerEnd - at) return -1;
        if (std::memcmp(object, kAsfFilePropertiesGuid, 16) != 0) {
            at += size;
            continue;
        }
        if (size < sizeof object || !ReadAt(fd, object, sizeof object, at)) return -1;
        const uint64_t playTime = AV_RL64(object + 64);  // 100 ns units, preroll included
        const uint64_t preroll = AV_RL64(object + 80);   // ms
        broadcast = AV_RL32(object + 88) & kAsfBroadcastFlag;
        if (broadcast || playTime / 10000 <= preroll) return -1;
        return int64_t(playTime / 10000 - preroll);
    }
    return -1;
}

// ASF states its play length in its header, but FFmpeg drops it whenever the file's size is
// not the one the header gives: exactly when a copy was cut short. The header's length is taken
// again, as FFmpeg takes it from a whole file. A broadcast's header length is written before the
// recording ends and means nothing: false for one, which then states no length at all.
bool TakeAsfHeaderLength(AVFormatContext* context, int fd) {
    if (!DemuxedBy(context, kAsfFormats)) return true;
    bool broadcast = false;
    const int64_t lengthMs = AsfStatedLengthMs(fd, broadcast);
    if (broadcast) return false;
    if (lengthMs <= 0) return true;
    const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    int64_t end = INT64_MIN;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (stream->duration == AV_NOPTS_VALUE)
            stream->duration = av_rescale_q(lengthMs, AVRational{1, 1000}, stream->time_base);
        const int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        end = std::max(end, av_rescale_q(first + stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    if (end == INT64_MIN || end <= start) return true;
    context->duration = end - start;
    context->duration_estimation_method = AVFMT_DURATION_FROM_STREAM;
    return true;
}

// How far a stated length may stray from what the data holds before the data contradicts it.
constexpr int64_t kContradictedUs = AV_TIME_BASE;

// Whether the data's length `held` (µs, from 0) contradicts the `stated` one.
bool Contradicts(int64_t stated, int64_t held) {
    return stated < held - kContradictedUs || (held <= INT64_MAX - kContradictedUs && stated > held + kContradictedUs);
}

// The source's length becomes `length` (µs), for the source and every stream, and the overall
// rate follows from it.
void SetLength(AVFormatContext* context, int64_t length) {
    context->duration = length;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        stream->duration = av_rescale_q(length, AV_TIME_BASE_Q, stream->time_base);
    }
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    if (size > 0 && length > 0) context->bit_rate = av_rescale(size, 8 * AV_TIME_BASE, length);
}

// An MP4 or MOV file states its length twice: in its movie header and in each track's sample
// table, which is the data itself. A movie length the tracks contradict (4,294,967 s, or 1 ms,
// for 10 s of samples) is not used: the source runs to the end of its tracks.
void TakeTrackLength(AVFormatContext* context) {
    if (!StatesOwnStreamLengths(context) || context->duration == AV_NOPTS_VALUE) return;
    const int64_t end = LastStreamEnd(context);
    if (end <= 0 || !Contradicts(context->duration, end)) return;
    context->duration = end;
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    if (size > 0) context->bit_rate = av_rescale(size, 8 * AV_TIME_BASE, end);
}

constexpr const char* kFlvFormats[] = {"flv", "live_flv"};

// A time past any source's end, in any stream's time base, that no demuxer's seek overflows on.
constexpr int64_t kLatestTime = INT64_MAX / 4;

// Whether the FLV file in `fd` ends on a whole tag (the size before the end names a tag that
// states the same size), after any zero bytes a writer padded it with; a copy cut short does not.
bool FlvEndsOnAWholeTag(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_size < 13 + 11 + 4) return false;
    const uint64_t size = uint64_t(file.st_size);
    uint8_t tail[4096];
    const size_t have = size_t(std::min<uint64_t>(sizeof tail, size));
    if (!ReadAt(fd, tail, have, size - have)) return false;
    for (size_t pad = 0; pad + 4 <= have; ++pad) {
        if (pad > 0 && tail[have - pad] != 0) return false;  // only zeros may follow the last tag
        const uint64_t end = size - pad;
        const uint64_t tagSize = AV_RB32(tail + have - pad - 4);
        uint8_t header[4];
        if (tagSize >= 11 && tagSize <= end - 13 - 4 && ReadAt(fd, header, sizeof header, end - 4 - tagSize) &&
            uint64_t(AV_RB24(header + 1)) + 11 == tagSize)
            return true;
    }
    return false;
}


// The size of an EBML element at `at` of `bytes` (its ID first), and where its data starts;
// false when the bytes end first. An unknown size (all ones) reads as UINT64_MAX.
bool ReadEbmlElement(const uint8_t* bytes, size_t have, size_t at, uint64_t& size, size_t& data) {
    if (at >= have || bytes[at] == 0) return false;
    int idLength = 1;
    while (!(bytes[at] & (0x80 >> (idLength - 1)))) ++idLength;
    at += size_t(idLength);
    if (at >= have || bytes[at] == 0) return false;
    int sizeLength = 1;
    while (!(bytes[at] & (0x80 >> (sizeLength - 1)))) ++sizeLength;
    if (at + size_t(sizeLength) > have) return false;
    uint64_t value = bytes[at] & (0xFF >> sizeLength);
    bool unknown = value == uint64_t(0xFF >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        value = value << 8 | bytes[at + size_t(i)];
        unknown = unknown && bytes[at + size_t(i)] == 0xFF;
    }
    size = unknown ? UINT64_MAX : value;
    data = at + size_t(sizeLength);
    return true;
}

// Whether the file in `fd` holds all the data its container's structure says it holds: a
// Matroska segment of a known size, an ASF data object, a RealMedia data chunk or the AVI index
// that ends the file reaches no further than the file. A copy cut short fails this.
bool IsWhole(const AVFormatContext* context, int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return false;
    const uint64_t fileSize = uint64_t(file.st_size);
    uint8_t head[64];
    if (DemuxedBy(context, kLengthFromZeroFormats)) {
        if (!ReadAt(fd, head, std::min<uint64_t>(sizeof head, fileSize), 0)) return false;
        const size_t have = size_t(std::min<uint64_t>(sizeof head, fileSize));
        uint64_t size = 0;
        size_t data = 0;
        if (!ReadEbmlElement(head, have, 0, size, data) || size > have - data) return false;
        const size_t segment = data + size_t(size);
        if (!ReadEbmlElement(head, have, segment, size, data) || AV_RB32(head + segment) != 0x18538067) return false;
        return size != UINT64_MAX && data + size == fileSize;
    }
    if (DemuxedBy(context, kAsfFormats)) {
        if (!ReadAt(fd, head, 24, 0) || std::memcmp(head, kAsfHeaderGuid, 16) != 0) return false;
        const uint64_t headerSize = AV_RL64(head + 16);
        if (headerSize > fileSize || !ReadAt(fd, head, 24, headerSize)) return false;
        const uint64_t dataSize = AV_RL64(head + 16);
        return dataSize >= 24 && dataSize <= fileSize - headerSize;
    }
    if (DemuxedBy(context, kRealMediaFormats)) {
        // Chunks: a four-letter ID, then their size (the header included), big-endian. Writers
        // differ on whether the data chunk's size counts the 18 bytes of its header (FFmpeg's
        // is 10 bytes past the end of a whole file).
        constexpr uint64_t kDataHeader = 18;
        for (uint64_t at = 0; at + 8 <= fileSize;) {
            if (!ReadAt(fd, head, 8, at)) return false;
            const uint64_t size = AV_RB32(head + 4);
            if (std::memcmp(head, "DATA", 4) == 0) return size >= kDataHeader && size - kDataHeader <= fileSize - at;
            if (size < 8 || size > fileSize - at) return false;
            at += size;
        }
        return false;
    }
    if (DemuxedBy(context, kAviFormats)) {
        // The first RIFF's chunks, each padded to an even size; its index is among them.
        if (!ReadAt(fd, head, 12, 0) || std::memcmp(head, "RIFF", 4) != 0) return false;
        const uint64_t riffEnd = 8 + uint64_t(AV_RL32(head + 4));
        if (riffEnd > fileSize) return false;
        bool index = false;
        uint64_t at = 12;
        while (at + 8 <= riffEnd) {
            if (!ReadAt(fd, head, 8, at)) return false;
            const uint64_t size = AV_RL32(head + 4);
            if (size > riffEnd - at - 8) return false;
            index = index || std::memcmp(head, "idx1", 4) == 0;
            at += 8 + size + (size & 1);
        }
        return index;
    }
    return false;
}

// The end (µs, on the source's times) of the AVI's pictures by its index: one past the last
// picture the index holds (only those read so far when the file has lost its index); INT64_MIN
// without any.
int64_t AviIndexEnd(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0) return INT64_MIN;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        return last ? av_rescale_q(last->timestamp + 1, stream->time_base, AV_TIME_BASE_Q) : INT64_MIN;
    }
    return INT64_MIN;
}

// Whether every sample an MP4's sample tables (FFmpeg's index of them) list lies within the file
// in `fd`: a copy cut short lists samples past its end. Each one is looked at: the last in time
// need not be the last in the file.
bool HoldsItsSamples(const AVFormatContext* context, int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < count; ++entry) {
            const AVIndexEntry* sample = avformat_index_get_entry(stream, entry);
            if (sample && sample->pos + sample->size > int64_t(file.st_size)) return false;
        }
    }
    return true;
}

// A Matroska length that is not positive is contradicted by any data: the source states none
// (its data's length is taken, as for a live recording), and no one reads it from the header
// again (MediaInfo listed -5 s as 5 s). False for such a source.
bool KeepMatroskaLength(AVFormatContext* context) {
    if (!StatesLengthFromZero(context) || context->duration == AV_NOPTS_VALUE || context->duration > 0) return true;
    ForgetLength(context);
    return false;
}

// Whether `bytes` at `at` (of `have`) start a whole FLV tag of audio, video or script data whose
// PreviousTagSize after it states its size: the tag's whole size with that field, else 0.
uint64_t WholeFlvTagAt(const uint8_t* bytes, size_t have, size_t at) {
    if (at + 11 > have) return 0;
    const uint8_t type = bytes[at] & 0x1F;
    if (type != 8 && type != 9 && type != 18) return 0;
    if (bytes[at + 8] != 0 || bytes[at + 9] != 0 || bytes[at + 10] != 0) return 0;  // stream ID
    const uint64_t tag = 11 + uint64_t(AV_RB24(bytes + at + 1));
    if (at + tag + 4 > have || AV_RB32(bytes + at + tag) != tag) return 0;
    return tag + 4;
}

// Where reading an FLV's last tags starts: the first whole tag of its last MiB (a quarter of
// kTailBytes), or of the least window up to 4 × kTailBytes that holds one, found by walking back
// over each tag's PreviousTagSize from the last whole tag (past any zero padding or a last tag
// cut off); -1 without one.
int64_t FlvTailStart(AVIOContext* pb, int64_t size) {
    for (int64_t window = MCDeMuxerBase::kTailBytes / 4; window <= 4 * MCDeMuxerBase::kTailBytes; window *= 4) {
        const int64_t from = std::max<int64_t>(0, size - window);
        std::vector<uint8_t> bytes(size_t(size - from));
        if (avio_seek(pb, from, SEEK_SET) < 0 || avio_read(pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return -1;
        const size_t have = bytes.size();
        // The last whole tag: the end of one is where a PreviousTagSize names a tag before it.
        size_t start = have;
        for (size_t end = have; end >= 4 + 11 && start == have; --end) {
            const uint64_t tag = AV_RB32(bytes.data() + end - 4);
            if (tag >= 11 && tag + 4 <= end && WholeFlvTagAt(bytes.data(), end, end - 4 - size_t(tag)) == tag + 4)
                start = end - 4 - size_t(tag);
        }
        if (start == have) {
            if (from == 0) return -1;
            continue;
        }
        while (start >= 4) {
            const uint64_t tag = AV_RB32(bytes.data() + start - 4);
            if (tag < 11 || tag + 4 > start || WholeFlvTagAt(bytes.data(), start, start - 4 - size_t(tag)) != tag + 4) break;
            start -= size_t(tag) + 4;
        }
        return from + int64_t(start);
    }
    return -1;
}

// Where reading an ASF's last packets starts: the first of its fixed-size packets in its last
// kTailBytes; -1 when the sizes do not hold.
int64_t AsfTailStart(AVIOContext* pb, int64_t size, unsigned packetSize) {
    uint8_t head[24];
    if (packetSize == 0 || avio_seek(pb, 0, SEEK_SET) < 0 || avio_read(pb, head, sizeof head) != int(sizeof head) ||
        std::memcmp(head, kAsfHeaderGuid, 16) != 0)
        return -1;
    // The data object follows the header: its own header is 50 bytes, its packets follow.
    const uint64_t first = AV_RL64(head + 16) + 50;
    if (first >= uint64_t(size)) return -1;
    const uint64_t back = uint64_t(size - MCDeMuxerBase::kTailBytes);
    if (back <= first) return int64_t(first);
    return int64_t(first + (back - first + packetSize - 1) / packetSize * packetSize);
}

constexpr const char* kSwfFormats[] = {"swf"};

// An SWF gives all its pictures one frame rate. At 0, FFmpeg cannot time them and they fall on
// one instant, so a conversion would keep a single picture of many: such a file is damaged.
bool PicturesWithoutARate(const AVFormatContext* context, const std::string& path) {
    if (!DemuxedBy(context, kSwfFormats)) return false;
    bool pictures = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            pictures = true;
    }
    SwfHeader header;
    return pictures && header.Read(path) && header.FrameRate() <= 0;
}

void RunFormatFixer(AVFormatContext* context) {
    if (!context->iformat || !context->iformat->name) return;
    for (const FixerEntry& entry : kFixers) {
        if (std::strcmp(context->iformat->name, entry.formatName) != 0) continue;
        std::shared_ptr<IFmtBugfixer> fixer = entry.create();
        fixer->Fix(context);
        return;
    }
}

}  // namespace

MCDeMuxerBase::~MCDeMuxerBase() {
    CloseInput();
}

int MCDeMuxerBase::InterruptCallback(void* opaque) {
    auto* self = static_cast<MCDeMuxerBase*>(opaque);
    if (!self) return 0;
    if (self->keepRunning && !self->keepRunning->load()) return 1;
    return self->abortRequested.load() ? 1 : 0;
}

AVFormatContext* MCDeMuxerBase::AllocContext() {
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return nullptr;
    context->interrupt_callback.callback = &MCDeMuxerBase::InterruptCallback;
    context->interrupt_callback.opaque = this;
    return context;
}

void MCDeMuxerBase::CloseInput() {
    if (!formatContext) return;
    DemuxerLogWatch::Instance().Unwatch(formatContext);
    avformat_close_input(&formatContext);
}

int MCDeMuxerBase::Fail(int code) {
    SetEngineError(error, code, kFunction);
    return code;
}

int MCDeMuxerBase::InitDeMuxer(const std::string& sourcePath, AVDictionary** options) {
    ScopedDict taken(options ? *options : nullptr);
    if (options) *options = nullptr;
    if (sourcePath.empty()) return Fail(AVERROR(EINVAL));
    CloseInput();
    bestVideo = bestAudio = bestSubtitle = -1;
    measuredFromFirstStamp = false;
    headerLengthUntrusted = false;
    lengthFromData = false;
    cutShort = false;
    path = sourcePath;

    AVFormatContext* context = AllocContext();
    if (!context) return Fail(AVERROR(ENOMEM));

    AVDictionary* dict = taken.release();
    av_dict_set(&dict, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    av_dict_set(&dict, "probesize", "100M", AV_DICT_DONT_OVERWRITE);
    // Only local files: a playlist inside a media file must reach no other URL.
    av_dict_set(&dict, "protocol_whitelist", kLocalFileProtocols, 0);
    ScopedDict opts(dict);
    const std::string url = LocalFileUrl(sourcePath);
    win32::ScopedFd held(win32::OpenSourceFile(sourcePath));
    if (!held.valid()) {
        const int err = errno != 0 ? errno : ENOENT;
        avformat_free_context(context);
        return Fail(AVERROR(err));
    }
    m_heldSource = held.get();
    m_heldUrl = url;
    struct HeldReset {
        MCDeMuxerBase* self;
        ~HeldReset() { self->m_heldSource = -1; }
    } release{this};

    int ret = -1;
    bool opened = false;
    if (WantsForcedMpegTs(sourcePath)) {
        // The forced open consumes the options even when it finds nothing; the fallback needs
        // its own copy.
        AVDictionary* spare = nullptr;
        av_dict_copy(&spare, opts.get(), 0);
        ScopedDict second(spare);
        AVDictionary* first = opts.release();
        ret = OpenHeld(&context, url, av_find_input_format("mpegts"), &first);
        av_dict_free(&first);
        opened = ret >= 0 && context->nb_streams > 0;
        if (!opened) {
            if (ret >= 0) avformat_close_input(&context);
            avformat_free_context(context);  // null after a failed open: no-op
            context = AllocContext();
            if (!context) return Fail(AVERROR(ENOMEM));
            opts.reset(second.release());
        }
    }
    if (!opened) {
        // Decided before the open: a list's demuxer opens the files it names while opening.
        int score = 0;
        const AVInputFormat* probed = ProbeHeldSource(url, score);
        if (probed && IsIndirectFormat(probed->name)) {
            avformat_free_context(context);
            return Fail(AVERROR_DEMUXER_NOT_FOUND);
        }
        // The open takes the format found, rather than probing the same bytes again (by the
        // name alone first, where a pattern's characters beside a picture's extension would make
        // the file a sequence of pictures).
        AVDictionary* d = opts.release();
        ret = OpenHeld(&context, url, probed, &d);
        av_dict_free(&d);
        if (ret >= 0 && probed) context->probe_score = score;
    }
    if (ret < 0) {
        if (context) avformat_close_input(&context);
        return Fail(ret);
    }
    if (context->iformat && IsIndirectFormat(context->iformat->name)) {
        avformat_close_input(&context);
        return Fail(AVERROR_DEMUXER_NOT_FOUND);
    }

    IdentifyTaggedVideo(context);
    statedStreamLengths.assign(context->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; StatesOwnStreamLengths(context) && i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)  // 0: fragments follow
            statedStreamLengths[i] = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    ret = avformat_find_stream_info(context, nullptr);
    if (ret < 0) {
        avformat_close_input(&context);
        return Fail(ret);
    }
    if (context->pb) context->pb->eof_reached = 0;
    if (PicturesWithoutARate(context, sourcePath)) {
        avformat_close_input(&context);
        return Fail(AVERROR_INVALIDDATA);
    }

    bestVideo = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, bestVideo, -1, nullptr, 0);
    bestAudio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, bestAudio, bestVideo, nullptr, 0);
    bestSubtitle = av_find_best_stream(context, AVMEDIA_TYPE_SUBTITLE, bestSubtitle,
                                       bestAudio >= 0 ? bestAudio : bestVideo, nullptr, 0);
    ForgetLengthGuessedFromRate(context);
    TakeAviHeaderLength(context);
    TakeTrackLength(context);
    headerLengthUntrusted = !TakeAsfHeaderLength(context, m_heldSource) || !KeepMatroskaLength(context);
    // An MP4's own index proves it cut, whatever length its header states.
    if (StatesOwnStreamLengths(context)) cutShort = !HoldsItsSamples(context, m_heldSource);
    if (!headerLengthUntrusted) TakeDataLength(context);
    measuredFromFirstStamp = MeasureFromFirstStamp(context);
    RunFormatFixer(context);
    formatContext = context;
    m_damageReports.store(0);
    DemuxerLogWatch::Instance().Watch(formatContext, &m_damageReports);
    return 0;
}

bool MCDeMuxerBase::IsIndirectFormat(const char* formatName) {
    if (formatName == nullptr) return false;
    for (const char* name : kIndirectFormats) {
        if (std::strcmp(formatName, name) == 0) return true;
    }
    return false;
}

int MCDeMuxerBase::OpenHeldSource(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                                  AVDictionary** options) {
    auto* self = static_cast<MCDeMuxerBase*>(context->opaque);
    if (!self || self->m_heldSource < 0 || url == nullptr || self->m_heldUrl != url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    return avio_open2(pb, HeldSourceUrl(self->m_heldSource).c_str(), flags, &context->interrupt_callback, options);
}

const AVInputFormat* MCDeMuxerBase::ProbeHeldSource(const std::string& url, int& score) {
    AVIOContext* pb = nullptr;
    const AVIOInterruptCB interrupt{&MCDeMuxerBase::InterruptCallback, this};
    if (avio_open2(&pb, HeldSourceUrl(m_heldSource).c_str(), AVIO_FLAG_READ, &interrupt, nullptr) < 0) return nullptr;
    const AVInputFormat* format = nullptr;
    // The probe's largest buffer (0) is the open's own (formatprobesize, left at its default).
    score = av_probe_input_buffer2(pb, &format, url.c_str(), nullptr, 0, 0);
    if (score < 0) format = nullptr;
    avio_closep(&pb);
    return format;
}

namespace {

// The end (µs) of `packet` of `format`: its time and duration, or a frame at its stream's rate
// (that stream of `rates` when given) for a picture without one; INT64_MIN for a packet without
// a time and for a cover picture.
int64_t PacketEnd(const AVFormatContext* format, const AVFormatContext* rates, const AVPacket* packet) {
    const AVStream* stream = format->streams[packet->stream_index];
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (stamp == AV_NOPTS_VALUE || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) return INT64_MIN;
    // A picture without a duration (FLV keeps none) lasts a frame: at 0.5 fps the last one
    // starts 2 s before the end.
    int64_t duration = std::max<int64_t>(packet->duration, 0);
    const AVStream* rated = rates && unsigned(packet->stream_index) < rates->nb_streams
                                ? rates->streams[packet->stream_index] : stream;
    const AVRational rate = rated->avg_frame_rate;
    if (duration == 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0)
        duration = av_rescale_q(1, av_inv_q(rate), stream->time_base);
    return av_rescale_q(stamp + duration, stream->time_base, AV_TIME_BASE_Q);
}

}  // namespace

int64_t MCDeMuxerBase::LastPacketEnd(AVFormatContext* format, const AVFormatContext* rates) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return INT64_MIN;
    int64_t end = INT64_MIN;
    while (av_read_frame(format, packet) >= 0) {
        end = std::max(end, PacketEnd(format, rates, packet));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return end;
}

MCDeMuxerBase::PacketTotals MCDeMuxerBase::ReadToEnd(AVFormatContext* format, int64_t budget) {
    PacketTotals totals;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return totals;
    int64_t read = 0;
    int ret = 0;
    while (read <= budget && (ret = av_read_frame(format, packet)) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (index >= totals.bytes.size()) totals.bytes.resize(std::max<size_t>(index + 1, format->nb_streams), 0);
        totals.bytes[index] += packet->size;
        read += packet->size;
        totals.end = std::max(totals.end, PacketEnd(format, nullptr, packet));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    totals.whole = read <= budget && ret == AVERROR_EOF;
    return totals;
}

int64_t MCDeMuxerBase::LongestFrameUs(const AVFormatContext* context) {
    int64_t longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                                : stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) longest = std::max(longest, av_rescale(AV_TIME_BASE, rate.den, rate.num));
    }
    return longest;
}

int64_t MCDeMuxerBase::IndexedBytes(const AVFormatContext* context, int index) {
    if (!StatesOwnStreamLengths(context) || index < 0 || unsigned(index) >= context->nb_streams) return -1;
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0) return -1;
    AVStream* stream = context->streams[index];
    const int count = avformat_index_get_entries_count(stream);
    const AVIndexEntry* last = count > 0 ? avformat_index_get_entry(stream, count - 1) : nullptr;
    const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    if (!last || av_rescale_q(last->timestamp, stream->time_base, AV_TIME_BASE_Q) < start + context->duration - AV_TIME_BASE)
        return -1;
    int64_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += avformat_index_get_entry(stream, i)->size;
    return bytes;
}

bool MCDeMuxerBase::CarriesOwnTimes(const AVFormatContext* context) {
    return DemuxedBy(context, kLengthFromZeroFormats) || DemuxedBy(context, kAsfFormats) ||
           DemuxedBy(context, kRealMediaFormats) || DemuxedBy(context, kFlvFormats) || StatesOwnStreamLengths(context);
}

int64_t MCDeMuxerBase::TailEnd(AVFormatContext* format, const AVFormatContext* rates) {
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    if (size <= kTailBytes) return LastPacketEnd(format, rates);
    // Matroska's demuxer finds its next cluster after a byte seek. FLV and ASF read garbage from
    // any byte but the start of one of their tags or packets: those are found near the end.
    if (StatesLengthFromZero(format)) {
        if (av_seek_frame(format, -1, size - kTailBytes, AVSEEK_FLAG_BYTE) < 0) return INT64_MIN;
        return LastPacketEnd(format, rates);
    }
    // FLV makes its streams as their first packets come.
    AVPacket* first = format->nb_streams == 0 ? av_packet_alloc() : nullptr;
    if (first && av_read_frame(format, first) >= 0) av_packet_unref(first);
    av_packet_free(&first);
    // Their own seeks by time read from the start: FLV's without a key-frame index, and ASF's
    // whose simple index is broken or missing.
    int64_t from = -1;
    if (DemuxedBy(format, kFlvFormats)) {
        from = FlvTailStart(format->pb, size);
    } else if (DemuxedBy(format, kAsfFormats)) {
        // A seek to 0 sets FFmpeg's ASF reader back to the start of a packet.
        if (av_seek_frame(format, -1, 0, 0) >= 0) from = AsfTailStart(format->pb, size, format->packet_size);
    } else if (StatesOwnStreamLengths(format)) {
        return SampleTableTailEnd(format, size, rates);
    }
    if (DemuxedBy(format, kFlvFormats) || DemuxedBy(format, kAsfFormats)) {
        if (from < 0 || av_seek_frame(format, -1, from, AVSEEK_FLAG_BYTE) < 0) return INT64_MIN;
        return LastPacketEnd(format, rates);
    }
    const int stream = av_find_default_stream_index(format);
    if (stream < 0 || av_seek_frame(format, stream, kLatestTime, AVSEEK_FLAG_BACKWARD) < 0) return INT64_MIN;
    return LastPacketEnd(format, rates);
}

int64_t MCDeMuxerBase::SampleTableTailEnd(AVFormatContext* format, int64_t size, const AVFormatContext* rates) {
    // Where its index reaches the file's end (not a fragmented file whose later fragments are not
    // read yet), each stream starts from the first of its last samples within the tail, key frame
    // or not: the seek by time to the last key frame reads all of a file with only one.
    const int stream = av_find_default_stream_index(format);
    AVStream* chosen = stream >= 0 ? format->streams[stream] : nullptr;
    const int count = chosen ? avformat_index_get_entries_count(chosen) : 0;
    const AVIndexEntry* last = count > 0 ? avformat_index_get_entry(chosen, count - 1) : nullptr;
    if (!last || last->pos + last->size < size - kTailBytes) {
        if (stream < 0 || av_seek_frame(format, stream, kLatestTime, AVSEEK_FLAG_BACKWARD) < 0) return INT64_MIN;
        return LastPacketEnd(format, rates);
    }
    int64_t time = last->timestamp;
    for (int i = count - 1; i >= 0; --i) {
        const AVIndexEntry* entry = avformat_index_get_entry(chosen, i);
        if (entry->pos < size - kTailBytes) break;
        time = std::min(time, entry->timestamp);
    }
    if (av_seek_frame(format, stream, time, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return INT64_MIN;
    return LastPacketEnd(format, rates);
}

namespace {

// A second reader of an input's bytes, at a place of its own.
struct InputBeside {
    AVIOContext* input;
    int64_t at;
};

int ReadBeside(void* opaque, uint8_t* buffer, int size) {
    auto* beside = static_cast<InputBeside*>(opaque);
    if (avio_seek(beside->input, beside->at, SEEK_SET) < 0) return AVERROR(EIO);
    const int got = avio_read(beside->input, buffer, size);
    if (got > 0) beside->at += got;
    return got == 0 ? AVERROR_EOF : got;
}

int64_t SeekBeside(void* opaque, int64_t offset, int whence) {
    auto* beside = static_cast<InputBeside*>(opaque);
    const int64_t size = avio_size(beside->input);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: beside->at = offset; break;
    case SEEK_CUR: beside->at += offset; break;
    case SEEK_END:
        if (size < 0) return size;
        beside->at = size + offset;
        break;
    default: return AVERROR(EINVAL);
    }
    return beside->at;
}

}  // namespace

int64_t MCDeMuxerBase::TailEndBeside(AVFormatContext* format) {
    if (!format->pb || !format->iformat) return INT64_MIN;
    InputBeside beside{format->pb, 0};
    constexpr int kBuffer = 32 << 10;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBuffer, 0, &beside, &ReadBeside, nullptr, &SeekBeside) : nullptr;
    if (!pb) {
        av_free(buffer);
        return INT64_MIN;
    }
    int64_t end = INT64_MIN;
    AVFormatContext* tail = avformat_alloc_context();
    if (tail) {
        tail->pb = pb;
        tail->flags |= AVFMT_FLAG_CUSTOM_IO;
        tail->interrupt_callback = format->interrupt_callback;
        tail->io_open = &MCDeMuxerBase::OpenHeldSource;  // without a demuxer: whatever it names is refused
        if (avformat_open_input(&tail, "", format->iformat, nullptr) >= 0) {  // a failed open frees it
            end = TailEnd(tail, format);
            avformat_close_input(&tail);
        }
    }
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return end;
}

int64_t MCDeMuxerBase::HeldTailEnd(const AVFormatContext* opened) {
    AVFormatContext* tail = AllocContext();
    if (!tail) return INT64_MIN;
    if (OpenHeld(&tail, m_heldUrl, opened->iformat, nullptr) < 0) return INT64_MIN;  // freed by the failed open
    const int64_t end = TailEnd(tail, opened);
    avformat_close_input(&tail);
    return end;
}

// A header's length and the data's disagree (an AVI stating a year, or one second, for 10 s of
// pictures; a Matroska, ASF or RealMedia file stating 1 ms; an FLV's metadata stating 87,500 h): the data's is the source's length
// when the header states less than the data holds, and when the file is whole (a copy cut short
// keeps the length it was cut from, and fails as damaged). The data's length is where its last
// packets end, as the demuxer reads them, where they carry their own times (an MP4's sample
// tables and fragments included), and an AVI's index.
void MCDeMuxerBase::TakeDataLength(AVFormatContext* context) {
    const int64_t stated = context->duration;
    // Only an AVI's index takes the place of a length stated as none; the others' data is read
    // for it later, by whoever needs it (MediaProbe::LengthFromData).
    const bool statesNone = stated == AV_NOPTS_VALUE || stated <= 0;
    // FFmpeg holds no FLV length past its range (the field's maximum reads as none): an FLV whose
    // last tag is cut off and that states no length it could hold is held to nothing else.
    if (statesNone && DemuxedBy(context, kFlvFormats)) cutShort = !FlvEndsOnAWholeTag(m_heldSource);
    if (statesNone && !DemuxedBy(context, kAviFormats)) return;
    const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    int64_t end = INT64_MIN;
    bool whole = false;
    if (CarriesOwnTimes(context)) {
        end = HeldTailEnd(context);
        if (DemuxedBy(context, kFlvFormats)) whole = FlvEndsOnAWholeTag(m_heldSource);
        else if (StatesOwnStreamLengths(context)) whole = HoldsItsSamples(context, m_heldSource);
        else whole = IsWhole(context, m_heldSource);
    } else if (DemuxedBy(context, kAviFormats)) {
        // Without its index (a copy cut short) the pictures read so far are what it surely holds.
        whole = IsWhole(context, m_heldSource);
        end = AviIndexEnd(context);
    }
    if (end == INT64_MIN || end <= start) return;
    const int64_t held = end - start;
    // An AVI whose counts are placeholders states no length; its index does.
    if (statesNone) {
        if (!whole) return;
        SetLength(context, held);
        lengthFromData = true;
        return;
    }
    // Within a picture's time of each other the two agree: at 0.25 fps the data of 10 s ends
    // with a picture that starts at 8 s and lasts until 10 or 12. Past it, even by less than a
    // second, the header would cut off or pad out what the data holds.
    const int64_t frame = LongestFrameUs(context);
    if (held >= stated - frame && held <= stated + frame) return;
    if (held < stated && !whole) return;
    SetLength(context, held);
    lengthFromData = true;
}

int MCDeMuxerBase::OpenHeld(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
                            AVDictionary** options) {
    (*context)->opaque = this;
    (*context)->io_open = &MCDeMuxerBase::OpenHeldSource;
    return avformat_open_input(context, url.c_str(), format, options);
}

void MCDeMuxerBase::Abort() {
    abortRequested.store(true);
}

int MCDeMuxerBase::GetStreamPacket(AVPacket* packet) {
    if (!packet) return AVERROR(EINVAL);
    av_packet_unref(packet);
    if (!formatContext) return 0;
    const int ret = av_read_frame(formatContext, packet);
    if (ret == 0) {
        if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
        return 0;
    }
    if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) {
        error.code = ret;  // a flow signal, not a failure
        return ret;
    }
    SetEngineError(error, ret, "MCDeMuxerBase::GetStreamPacket");
    return ret;
}

int MCDeMuxerBase::GetAttachedPic(AVPacket* packet) {
    if (!packet) return AVERROR(EINVAL);
    av_packet_unref(packet);
    if (!formatContext) return 0;
    AVStream* cover = nullptr;
    if (bestVideo >= 0 && unsigned(bestVideo) < formatContext->nb_streams &&
        (formatContext->streams[bestVideo]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        cover = formatContext->streams[bestVideo];
    for (unsigned i = 0; !cover && i < formatContext->nb_streams; ++i) {
        if (formatContext->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            cover = formatContext->streams[i];
    }
    if (!cover) return 0;
    const int ret = av_packet_ref(packet, &cover->attached_pic);
    if (ret < 0) SetEngineError(error, ret, "MCDeMuxerBase::GetAttachedPic");
    return ret;
}

void MCDeMuxerBase::DiscardStream(int streamIndex) {
    if (!formatContext || streamIndex < 0 || unsigned(streamIndex) >= formatContext->nb_streams)
        return;
    formatContext->streams[streamIndex]->discard = AVDISCARD_ALL;
}

int MCDeMuxerBase::SeekStream(int streamIndex, int64_t target, bool toStart) {
    if (!formatContext) {
        SetEngineError(error, AVERROR(EINVAL), "MCDeMuxerBase::SeekStream");
        return AVERROR(EINVAL);
    }
    const AVInputFormat* format = formatContext->iformat;
    if (toStart && format && (format->flags & AVFMT_TS_DISCONT) &&
        std::strcmp(format->name, "ogg") != 0)
        target = formatContext->start_time;
    const int ret = avformat_seek_file(formatContext, streamIndex, INT64_MIN, target, INT64_MAX,
                                       AVSEEK_FLAG_BACKWARD);
    if (ret != 0) SetEngineError(error, ret, "MCDeMuxerBase::SeekStream");
    return ret;
}
