/*
 * Opens a media file through the demuxer and condenses what FFmpeg reports into one record,
 * replacing lengths and rates that the data contradicts. Open resets the per-file state and hands
 * over to BuildFileInfo, which describes the streams and then settles the main streams' bit rates
 * from the best source available: the sample index, the packets themselves, MediaInfo, then the
 * container's total. Reading the packets uses up the demuxer's position, so the end time found
 * there is kept in m_dataEnd for a later LengthFromData. Corrections go to the main-stream
 * summaries, not to the per-stream lists.
 */
#include "MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MCDeMuxerBase.h"
#include "MediaInfoQuery.h"
#include "MediaText.h"
#include "MetadataMap.h"
#include "OutputStreamParameters.h"

namespace {

// Changes A to Z alone, so the result does not depend on the locale.
std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    }
    return text;
}

// A key that occurs twice keeps its last value; a null dictionary gives an empty map.
std::map<std::string, std::string> TagMap(const AVDictionary* dict) {
    std::map<std::string, std::string> tags;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) tags.insert_or_assign(e->key, e->value);
    return tags;
}

// Seconds of the stream's duration (in milliseconds first, as FFmpeg rounds); 0 when unknown.
double StreamSeconds(const AVStream* stream) {
    if (stream->duration == AV_NOPTS_VALUE) return 0.0;
    // 123456 ticks of 1/90000 s are 1371.7 ms, rounded to 1372 and returned as 1.372. A negative
    // duration counts as unknown.
    const int64_t ms = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    return ms < 0 ? 0.0 : double(ms) / 1000.0;
}

AudioStreamInfo DescribeAudio(const AVStream* stream, int index) {
    const AVCodecParameters* par = stream->codecpar;
    AudioStreamInfo a;
    a.sampleRate = par->sample_rate;
    a.channels = par->ch_layout.nb_channels;
    a.bitsPerRawSample = par->bits_per_raw_sample;
    a.codecId = par->codec_id;
    // Kept as a fraction, unlike the video rate, which is cut to whole kbit/s.
    a.bitRate = double(par->bit_rate) / 1000.0;
    a.duration = StreamSeconds(stream);
    a.timeBaseNum = stream->time_base.num;
    a.timeBaseDen = stream->time_base.den;
    a.streamIndex = index;
    a.codecName = avcodec_get_name(par->codec_id);
    a.tags = TagMap(stream->metadata);
    return a;
}

VideoStreamInfo DescribeVideo(AVFormatContext* format, AVStream* stream, int index) {
    const AVCodecParameters* par = stream->codecpar;
    VideoStreamInfo v;
    v.codecName = Utf8ToWide(avcodec_get_name(par->codec_id));
    v.width = par->width;
    v.height = par->height;
    v.aspectNum = par->sample_aspect_ratio.num;
    v.aspectDen = par->sample_aspect_ratio.den;
    v.codecId = par->codec_id;
    v.sizeText = std::to_wstring(par->width) + L"x" + std::to_wstring(par->height);
    v.duration = StreamSeconds(stream);
    const AVRational rate = ClampFrameRate(stream, av_guess_frame_rate(format, stream, nullptr));
    v.frameRateNum = rate.num;
    v.frameRateDen = rate.den;
    const AVRational real = stream->r_frame_rate;
    // An estimate from length and rate, not a count: 2.5 s at 25/1 gives 62. It uses the stream's
    // own r_frame_rate rather than the clamped rate above, and stays 0 when either factor is
    // unknown.
    if (real.num != 0 && real.den != 0 && v.duration > 0)
        v.frameCount = uint64_t(v.duration * real.num / real.den);
    v.bitRate = par->bit_rate / 1000;
    v.timeBaseNum = stream->time_base.num;
    v.timeBaseDen = stream->time_base.den;
    v.streamIndex = index;
    v.tags = TagMap(stream->metadata);
    const double rotation = GetStreamRotation(stream);
    if (rotation != 0.0) {
        char text[64];
        std::snprintf(text, sizeof text, "%lf", rotation);
        // Replaces a "rotate" tag the file may carry itself, so the value follows
        // GetStreamRotation; 90 degrees reads "90.000000".
        v.tags["rotate"] = text;
    }
    return v;
}

}  // namespace

MediaProbe::MediaProbe() = default;

MediaProbe::~MediaProbe() = default;

// Returns null for a null path, a failed open or a file without usable streams. The stop flag is
// attached before InitDeMuxer so that it is in place during the open.
std::unique_ptr<MediaFileInfo> MediaProbe::Open(const char* utf8Path) {
    m_demuxer = std::make_unique<MCDeMuxerBase>();
    m_demuxer->keepRunning = &m_keepRunning;
    if (utf8Path == nullptr) return nullptr;
    m_path = Utf8ToWide(utf8Path);
    // State of the previous file: a stale end would win the max in LengthFromData, and stale byte
    // counts would be taken for this file's streams.
    m_dataEnd = INT64_MIN;
    m_packetBytes.clear();
    if (m_demuxer->InitDeMuxer(utf8Path, nullptr) < 0) return nullptr;
    return BuildFileInfo();
}

// Length in seconds measured from the packets, 0 when there is none to measure. It needs an
// earlier Open and moves the read position.
double MediaProbe::LengthFromData() {
    AVFormatContext* format = m_demuxer ? m_demuxer->formatContext : nullptr;
    if (!format) return 0.0;
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    // Just the tail is read when the file is larger than the tail and its packets carry their own
    // times; an unknown size (-1) rules that out.
    const bool tail = size > MCDeMuxerBase::kTailBytes && MCDeMuxerBase::CarriesOwnTimes(format);
    int64_t end = tail ? MCDeMuxerBase::TailEndBeside(format) : INT64_MIN;
    // Any other source is read whole from where the open left it, which is past the packets it
    // read for their rates.
    if (end == INT64_MIN && (!tail || av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0))
        end = std::max(m_dataEnd, MCDeMuxerBase::LastPacketEnd(format));
    const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    // A start of 1,400,000 µs and an end of 11,400,000 µs give 10.0 s.
    return end > start ? double(end - start) / AV_TIME_BASE : 0.0;
}

// Reads the remaining packets of a source up to kWholeReadBytes and tells whether it reached the
// end. The end time is kept either way, but the byte counts just when whole: partial sums over the
// full duration would state rates that are too low.
bool MediaProbe::ReadPacketsWhole() {
    AVFormatContext* format = m_demuxer->formatContext;
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    if (size < 0 || size > kWholeReadBytes) return false;
    MCDeMuxerBase::PacketTotals totals = MCDeMuxerBase::ReadToEnd(format, kWholeReadBytes);
    m_dataEnd = totals.end;
    if (totals.whole) m_packetBytes = std::move(totals.bytes);
    return totals.whole;
}

// Replaces a main video rate that is far from what the file size leaves for it. 10,000,000 bytes
// over 10 s are 8000 kbit/s; less 128 of sound, 7872 remain. A stated 3000 is replaced, since its
// double is below that, while 4000 stays. Rates already measured from the data are left alone.
void MediaProbe::HoldVideoRateToData(MediaFileInfo& info) const {
    VideoStreamInfo& video = info.firstVideo;
    if (m_videoRateFromData || video.bitRate <= 0 || info.duration <= 0 || info.fileSize <= 0) return;
    // The file's rate less what its other streams state.
    double kbps = double(info.fileSize) * 8 / info.duration / 1000;
    for (const AudioStreamInfo& audio : info.audioStreams) {
        // The main audio stream's settled rate is in firstAudio; its entry in the list still has
        // the one FFmpeg gave.
        const double rate = audio.streamIndex == info.firstAudio.streamIndex ? info.firstAudio.bitRate : audio.bitRate;
        kbps -= std::max(rate, 0.0);
    }
    for (const VideoStreamInfo& other : info.videoStreams) {
        if (other.streamIndex != video.streamIndex) kbps -= double(std::max<int64_t>(other.bitRate, 0));
    }
    // The other streams claim the whole file, so the remainder says nothing about the video.
    if (kbps < 1) return;
    // Within a factor of two a stated rate is the writer's own account of a varying rate.
    if (double(video.bitRate) * 2 < kbps || double(video.bitRate) > 2 * kbps) video.bitRate = int64_t(kbps);
}

// The order matters: streams first, then rates, then a missing duration, and the check against the
// file size last, since it uses all of them.
std::unique_ptr<MediaFileInfo> MediaProbe::BuildFileInfo() {
    auto info = std::make_unique<MediaFileInfo>();
    info->path = m_path;
    info->fileSize = GetFileSize64(m_path);
    AVFormatContext* format = m_demuxer->formatContext;
    if (!format) return nullptr;
    info->duration = format->duration == AV_NOPTS_VALUE ? 0.0 : double(format->duration) / 1000000.0;
    if (format->iformat && format->iformat->name) {
        info->formatName = LowerAscii(Utf8ToWide(format->iformat->name));
        info->formatNameList = SplitWide(info->formatName, L",");
        info->AddFormatNames(format->iformat->name);
    }
    DictToMetadataMap(info->metadata, format->metadata, true);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            info->hasAudio = true;
            DictToMetadataMap(info->metadata, stream->metadata, true);
            info->audioStreams.push_back(DescribeAudio(stream, int(i)));
            // A copy, so the corrections below reach firstAudio and not the list; the same holds
            // for firstVideo.
            if (int(i) == m_demuxer->bestAudio) info->firstAudio = info->audioStreams.back();
            break;
        case AVMEDIA_TYPE_VIDEO:
            info->hasVideo = true;
            info->videoStreams.push_back(DescribeVideo(format, stream, int(i)));
            if (int(i) == m_demuxer->bestVideo) info->firstVideo = info->videoStreams.back();
            break;
        case AVMEDIA_TYPE_SUBTITLE: {
            info->hasSubtitle = true;
            SubtitleStreamInfo s;
            s.codecName = avcodec_get_name(stream->codecpar->codec_id);
            s.codecId = stream->codecpar->codec_id;
            s.streamIndex = int(i);
            s.tags = TagMap(stream->metadata);
            info->subtitleStreams.push_back(std::move(s));
            break;
        }
        default:
            break;
        }
    }
    // Where the index lists every sample, a stream's rate is its bytes over the data's length:
    // one FFmpeg spread over a track length the data contradicts is not.
    const auto indexedKbps = [&](int index) {
        // 1,250,000 indexed bytes over 10 s are 1000 kbit/s.
        const int64_t bytes = MCDeMuxerBase::IndexedBytes(format, index);
        return bytes > 0 && info->duration > 0 ? double(bytes) * 8 / info->duration / 1000 : 0.0;
    };
    m_videoRateFromData = false;
    // Below 1 the cast to whole kbit/s would store 0, which reads as unknown; the audio rate keeps
    // its fraction and needs no such floor.
    if (const double kbps = indexedKbps(info->firstVideo.streamIndex); kbps >= 1) {
        info->firstVideo.bitRate = int64_t(kbps);
        m_videoRateFromData = true;
    }
    if (const double kbps = indexedKbps(info->firstAudio.streamIndex); kbps > 0) info->firstAudio.bitRate = kbps;
    const int64_t containerBitRate = format->bit_rate;
    AudioStreamInfo& audio = info->firstAudio;
    VideoStreamInfo& video = info->firstVideo;
    // A stream cannot exceed its container, so a higher rate counts as unknown too. With a
    // container rate of 0, every stated rate is therefore looked up again.
    const bool audioUnknown = audio.bitRate <= 0 || int64_t(audio.bitRate * 1000) > containerBitRate;
    const bool videoUnknown = video.bitRate < 1 || video.bitRate * 1000 > containerBitRate;
    // A small file's packets answer for the rates FFmpeg left unknown: each stream's bytes over
    // the data's length, as from an MP4's index.
    bool audioFromData = false;
    bool videoFromData = false;
    // ReadPacketsWhole comes last in the condition because it is costly and uses up the packets;
    // it runs when there is a length to divide by and an existing main stream lacks its rate.
    if (info->duration > 0 && ((audioUnknown && audio.streamIndex >= 0) || (videoUnknown && video.streamIndex >= 0)) &&
        ReadPacketsWhole()) {
        const auto packetKbps = [&](int index) {
            if (index < 0 || size_t(index) >= m_packetBytes.size()) return 0.0;
            return double(m_packetBytes[size_t(index)]) * 8 / info->duration / 1000;
        };
        if (const double kbps = packetKbps(audio.streamIndex); audioUnknown && kbps > 0) {
            audio.bitRate = kbps;
            audioFromData = true;
        }
        if (const double kbps = packetKbps(video.streamIndex); videoUnknown && kbps >= 1) {
            video.bitRate = int64_t(kbps);
            // Setting the flag keeps HoldVideoRateToData from overruling a measured rate.
            videoFromData = m_videoRateFromData = true;
        }
    }
    // MediaInfo reads such a container's length from 0 too and would spread the rates over it.
    const bool askMediaInfo = !m_demuxer->measuredFromFirstStamp && !m_demuxer->lengthFromData;
    // No stream holds more than the file's bytes: a rate stated above them over the file's length
    // (statistics tags a rewrite left stale, an FLV's metadata) is one the data contradicts.
    const double mostKbps = info->duration > 0 && info->fileSize > 0 ? double(info->fileSize) * 8 / info->duration / 1000 : 0;
    // 1,000,000 bytes over 8 s allow at most 1000 kbit/s, so 1411 is refused. Without a known size
    // or length any positive rate passes.
    const auto held = [mostKbps](double kbps) { return kbps > 0 && (mostKbps <= 0 || kbps <= mostKbps); };
    // Without a sound stream there is no sound rate to ask for.
    if (audioUnknown && !audioFromData && audio.streamIndex >= 0) {
        const double asked = askMediaInfo ? QueryMediaInfoAudioBitRate(m_path) : 0;
        if (held(asked)) audio.bitRate = asked;
        // Spread over a length the data contradicted, a rate above the whole file's is none.
        else if (audio.bitRate < 0 || m_demuxer->lengthFromData || !held(audio.bitRate)) audio.bitRate = 0;
    }
    if (videoUnknown && !videoFromData) {
        video.bitRate = askMediaInfo ? QueryMediaInfoVideoBitRate(m_path) : 0;
        // The last resort is the container's rate for all streams together, which
        // HoldVideoRateToData may still lower.
        if (!held(double(video.bitRate))) video.bitRate = containerBitRate / 1000;
    }
    // MediaInfo reads a broadcast's header length as if it held.
    if (info->duration <= 0 && !m_demuxer->headerLengthUntrusted) {
        const double d = QueryMediaInfoDuration(m_path);
        // One length serves the file and both summaries, 0 if MediaInfo has none. It has to be set
        // before HoldVideoRateToData, which does nothing without a positive length.
        info->duration = audio.duration = video.duration = d;
    }
    HoldVideoRateToData(*info);
    // Judged on the main streams: a file that opened but has neither sound with a sample rate and
    // channels, nor a picture with a size, nor subtitles yields null.
    const bool usableAudio = info->hasAudio && audio.sampleRate != 0 && audio.channels != 0;
    const bool usableVideo = info->hasVideo && video.width != 0 && video.height != 0;
    if (!usableAudio && !usableVideo && !info->hasSubtitle) return nullptr;
    return info;
}
