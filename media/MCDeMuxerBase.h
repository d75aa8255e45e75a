#pragma once
// Opens a source file with FFmpeg's format layer, picks its best streams and hands out packets.
// Owned by its creator; used on one thread. Abort() and the outside flag may be set from any
// thread to interrupt a blocking open or read.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineError.h"

struct AVDictionary;
struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVPacket;

class MCDeMuxerBase {
public:
    MCDeMuxerBase() = default;
    virtual ~MCDeMuxerBase();
    MCDeMuxerBase(const MCDeMuxerBase&) = delete;
    MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;

    // Opens `path` (UTF-8). `options` (may be null) is consumed and freed. 0 or an FFmpeg error:
    // AVERROR(ENXIO) for anything but a regular file (nothing that could block is opened), and
    // AVERROR_DEMUXER_NOT_FOUND for a container that only names other files (IsIndirectFormat).
    virtual int InitDeMuxer(const std::string& path, AVDictionary** options);
    virtual void Abort();
    // 0 with the next packet; AVERROR_EOF / AVERROR(EAGAIN) as flow signals; else an error.
    virtual int GetStreamPacket(AVPacket* packet);
    // 0 with the cover picture, or 0 with an empty packet when the source has none.
    virtual int GetAttachedPic(AVPacket* packet);
    virtual void DiscardStream(int streamIndex);
    // Stream index -1: `target` is in µs.
    virtual int SeekStream(int streamIndex, int64_t target, bool toStart);

    // Demuxers that read files or addresses named inside the source (playlists, manifests,
    // lists, session descriptions): a file named like a video could pull in anything else.
    static bool IsIndirectFormat(const char* formatName);

    // FFmpeg's interrupt callback; `opaque` is the demuxer. 1 stops the blocking call.
    static int InterruptCallback(void* opaque);
    // The end (µs) of the latest packet read from where `format` stands to the end of its data;
    // INT64_MIN when no packet has a time. A picture without a duration lasts a frame at its
    // stream's rate, taken from the same stream of `rates` when given (an input whose stream
    // facts were found; may be null).
    static int64_t LastPacketEnd(AVFormatContext* format, const AVFormatContext* rates = nullptr);
    // What ReadToEnd found: the bytes of each stream's packets (by stream index), the end (µs)
    // of the latest as LastPacketEnd counts it, and whether the data's end was reached.
    struct PacketTotals {
        std::vector<int64_t> bytes;
        int64_t end = INT64_MIN;
        bool whole = false;
    };
    // Reads `format`'s packets from where it stands to the end of its data, without decoding;
    // stops once they pass `budget` bytes (whole stays false then, as after a read error).
    static PacketTotals ReadToEnd(AVFormatContext* format, int64_t budget);
    // About how much of a source's end is read for its last stamp, and the size up to which any
    // source whose packets carry their own times is read whole for it.
    static constexpr int64_t kTailBytes = 4 << 20;
    // Containers whose packets carry their own times (a Matroska cluster its time, an ASF or
    // RealMedia packet its send time, an FLV tag its stamp, an MP4 sample its time in its sample
    // table or fragment): their data's end is in their last packets.
    static bool CarriesOwnTimes(const AVFormatContext* context);
    // LastPacketEnd from near the end of `format`'s data, reading about kTailBytes whatever its
    // size: from kTailBytes before it in Matroska (its demuxer finds its next cluster), from the
    // first whole tag or packet there in FLV and ASF, from the first samples there in an MP4 or
    // MOV whose index reaches its end, from the last key frame FFmpeg's seek by time finds
    // elsewhere, or from where it stands when it holds no more than kTailBytes; INT64_MIN when
    // no such place is found.
    static int64_t TailEnd(AVFormatContext* format, const AVFormatContext* rates = nullptr);
    // TailEnd of `format`'s source through a second input of its format over the same bytes,
    // whatever its own demuxer has read (Matroska's, in a cluster, would read again from there).
    // Leaves `format`'s input at another place.
    static int64_t TailEndBeside(AVFormatContext* format);
    // The bytes of all the stream's samples as its container's index lists them (an MP4's or
    // MOV's sample tables), where that index reaches within a second of the source's end; -1
    // elsewhere (other indexes list key frames, fragments not yet read list nothing).
    static int64_t IndexedBytes(const AVFormatContext* context, int stream);
    // The time between two pictures (µs) of the video stream that shows them least often; 0
    // without a picture rate.
    static int64_t LongestFrameUs(const AVFormatContext* context);

    // Errors the demuxer logged since the source was opened: data it could not read and skipped.
    uint64_t DamageReports() const { return m_damageReports.load(std::memory_order_relaxed); }

    EngineError error;
    // After a successful open. A length FFmpeg only guessed from the bit rate, or an AVI's
    // placeholder, is left unknown (duration AV_NOPTS_VALUE, bit_rate 0).
    AVFormatContext* formatContext = nullptr;
    int bestVideo = -1;
    int bestAudio = -1;
    int bestSubtitle = -1;
    // The container stated its length from time 0 while its stamps start later: the length
    // was measured again from the first stamp.
    bool measuredFromFirstStamp = false;
    // The header states a length the file does not keep (a broadcast ASF) or that its data
    // contradicts (a Matroska length of 0 or below): none is taken from
    // it, here or by anyone reading the header again; the length is the data's.
    bool headerLengthUntrusted = false;
    // The header's length was contradicted by the data's, which was taken: rates anyone reckons
    // from the header's length (MediaInfo, a stream's rate FFmpeg spread over it) are not the
    // data's.
    bool lengthFromData = false;
    // The data stops short of what its own structure promises (an FLV's last tag cut off where
    // no stated length holds the source to its end, an MP4 sample past the file's end whatever
    // its header states): it is damaged, however much of it reads.
    bool cutShort = false;
    // Per stream: the length the container states for that stream's own data (µs), from the
    // containers that keep one per track; AV_NOPTS_VALUE elsewhere (FFmpeg later fills those
    // from the source's length).
    std::vector<int64_t> statedStreamLengths;
    std::string path;
    std::atomic<bool> abortRequested{false};
    // Not owned; when set and false, FFmpeg's blocking calls are interrupted.
    const std::atomic<bool>* keepRunning = nullptr;

private:
    // TailEnd of an MP4 or MOV source of `size` bytes.
    static int64_t SampleTableTailEnd(AVFormatContext* format, int64_t size, const AVFormatContext* rates);
    // FFmpeg's io_open while the source is held: only the source itself is opened, through the
    // descriptor OpenSourceFile gave; whatever a demuxer names inside it is refused.
    static int OpenHeldSource(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** options);
    // The container FFmpeg's probe sees in the held source, with its score; null when none.
    const AVInputFormat* ProbeHeldSource(const std::string& url, int& score);
    // TailEnd of the held source, read through a second input of `opened`'s format.
    int64_t HeldTailEnd(const AVFormatContext* opened);
    // The source's length becomes its data's where the two disagree (TakeDataLength).
    void TakeDataLength(AVFormatContext* context);
    // avformat_open_input over the held source.
    int OpenHeld(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
                 AVDictionary** options);

    AVFormatContext* AllocContext();
    void CloseInput();
    int Fail(int code);

    int m_heldSource = -1;  // during InitDeMuxer only
    std::atomic<uint64_t> m_damageReports{0};  // written by DemuxerLogWatch
    std::string m_heldUrl;
};
