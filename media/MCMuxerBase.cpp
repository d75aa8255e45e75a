/*
 * Writes one output file through an FFmpeg muxer context. InitOutputFmt creates the context,
 * AddStream adds the streams and bends their parameters to what the container takes, and then
 * WriteHead, WritePacket and WriteTrailer have to follow in that order. Methods that can fail
 * report through Fail, which keeps the code and the method's name in `error`. The file opened by
 * WriteHead stays open after the trailer, until the destructor closes it.
 */
#include "MCMuxerBase.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include "FileOps.h"
#include "LocalFileUrl.h"
#include "MediaText.h"

namespace {

constexpr int64_t kLargestPacket = 1073741824;  // 1 GiB

// The key is the complete list, not one extension of it: "ts,m2t,m2ts,mts" matches, "ts" alone
// does not.
struct CodecRow {
    const char* extensions;  // FFmpeg's whole extension list of the output format
    AVCodecID codec;
};

constexpr CodecRow kVideoDefaults[] = {
    {"avi", AV_CODEC_ID_H264},          {"flv", AV_CODEC_ID_H264},
    {"wtv", AV_CODEC_ID_H264},          {"rm,ra", AV_CODEC_ID_RV20},
    {"webm", AV_CODEC_ID_VP8},          {"ogv", AV_CODEC_ID_VP8},
    {"asf,wmv,wma", AV_CODEC_ID_MPEG4}, {"ts,m2t,m2ts,mts", AV_CODEC_ID_H264},
};
constexpr CodecRow kTextSubtitleDefaults[] = {
    {"mp4", AV_CODEC_ID_MOV_TEXT}, {"mkv", AV_CODEC_ID_ASS},      {"mov", AV_CODEC_ID_MOV_TEXT},
    {"webm", AV_CODEC_ID_WEBVTT},  {"3gp", AV_CODEC_ID_MOV_TEXT},
};
constexpr CodecRow kBitmapSubtitleDefaults[] = {
    {"mp4", AV_CODEC_ID_DVD_SUBTITLE}, {"mkv", AV_CODEC_ID_DVD_SUBTITLE},
};
constexpr CodecRow kAudioDefaults[] = {
    {"mkv", AV_CODEC_ID_AAC}, {"webm", AV_CODEC_ID_VORBIS},
};

// Without a matching row the codec stays as it was, so the tables need only the formats whose
// FFmpeg default is to be replaced.
template <size_t N>
void ReplaceFromTable(const CodecRow (&table)[N], const char* extensions, AVCodecID& codec) {
    for (const CodecRow& row : table) {
        if (std::strcmp(row.extensions, extensions) != 0) continue;
        codec = row.codec;
        return;
    }
}

// A write stopped by a quota or a file-size limit found no room as one stopped by a full disk
// does, and the row says so in the same words.
int NoRoomAsFullDisk(int ret) { return ret < 0 && IsDiskFullError(AVUNERROR(ret)) ? AVERROR(ENOSPC) : ret; }

bool IsFormat(const AVFormatContext* context, const char* name) {
    return context && context->oformat && context->oformat->name &&
           std::strcmp(context->oformat->name, name) == 0;
}

}  // namespace

// avformat_free_context does not close the file, so that comes first. Formats with AVFMT_NOFILE
// handle their own output and have nothing to close here. The trailer is not written here.
MCMuxerBase::~MCMuxerBase() {
    if (!formatContext) return;
    if (formatContext->oformat && !(formatContext->oformat->flags & AVFMT_NOFILE))
        avio_closep(&formatContext->pb);
    avformat_free_context(formatContext);
    formatContext = nullptr;
}

// Returns the code, so that a caller can record and return it in one statement.
int MCMuxerBase::Fail(int code, const char* function) {
    SetEngineError(error, code, function);
    return code;
}

int MCMuxerBase::InitOutputFmt(const std::string& destination, const char* formatName) {
    constexpr const char* kFunction = "MCMuxerBase::InitOutputFmt";
    if (destination.empty()) return Fail(AVERROR(EINVAL), kFunction);
    // An empty name counts as none; FFmpeg then picks the format from the file name.
    if (formatName && !*formatName) formatName = nullptr;
    const std::string url = LocalFileUrl(destination);
    AVFormatContext* context = nullptr;
    const int ret = avformat_alloc_output_context2(&context, nullptr, formatName, url.c_str());
    if (ret < 0 || !context) return Fail(ret < 0 ? ret : AVERROR(ENOMEM), kFunction);
    // Muxers that open further files (segments, playlists) stay on local files too.
    av_opt_set(context, "protocol_whitelist", kLocalFileProtocols, 0);
    // The earlier context goes only now that the new one exists, so a failed call leaves it and
    // `path` as they were.
    if (formatContext) avformat_free_context(formatContext);
    formatContext = context;
    path = destination;
    return 0;
}

// Starts from the defaults of FFmpeg's format, then lets the tables replace them. For "mkv" that
// gives AAC audio, ASS for text subtitles and DVD subtitles for bitmaps, while the video default
// stays.
void MCMuxerBase::GetDefaultCodecs(AVCodecID& video, AVCodecID& audio, AVCodecID& textSubtitle,
                                   AVCodecID& bitmapSubtitle) const {
    video = audio = textSubtitle = bitmapSubtitle = AV_CODEC_ID_NONE;
    if (!formatContext || !formatContext->oformat) return;
    const AVOutputFormat* format = formatContext->oformat;
    video = format->video_codec;
    audio = format->audio_codec;
    // FFmpeg names a single subtitle codec per format. It goes to the text or the bitmap result by
    // its descriptor, and to the bitmap one if there is no descriptor.
    if (format->subtitle_codec != AV_CODEC_ID_NONE) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(format->subtitle_codec);
        if (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB))
            textSubtitle = format->subtitle_codec;
        else
            bitmapSubtitle = format->subtitle_codec;
    }
    if (!format->extensions) return;
    ReplaceFromTable(kVideoDefaults, format->extensions, video);
    ReplaceFromTable(kAudioDefaults, format->extensions, audio);
    ReplaceFromTable(kTextSubtitleDefaults, format->extensions, textSubtitle);
    ReplaceFromTable(kBitmapSubtitleDefaults, format->extensions, bitmapSubtitle);
}

// Returns the stream index or a negative error. Both arguments also carry results: parameters and
// time base come back as the container rules left them, so the caller can set up its encoder to
// match.
int MCMuxerBase::AddStream(AVCodecParameters* parameters, AVRational* timeBase) {
    constexpr const char* kFunction = "MCMuxerBase::AddStream";
    if (!formatContext || !parameters) return Fail(AVERROR(EINVAL), kFunction);
    AVStream* stream =
        avformat_new_stream(formatContext, avcodec_find_encoder(parameters->codec_id));
    if (!stream) return Fail(AVERROR(ENOMEM), kFunction);
    // The copy below brings along the tag of the source, which may not be valid in this container.
    // The new stream's own tag is put back after it.
    const uint32_t ownTag = stream->codecpar->codec_tag;
    int ret = avcodec_parameters_copy(stream->codecpar, parameters);
    if (ret < 0) return Fail(ret, kFunction);
    stream->codecpar->codec_tag = ownTag;
    if (timeBase) stream->time_base = *timeBase;

    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ApplyVideoStreamRules(stream);
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ApplyAudioStreamRules(stream);

    if (timeBase) *timeBase = stream->time_base;
    ret = avcodec_parameters_copy(parameters, stream->codecpar);
    if (ret < 0) return Fail(ret, kFunction);
    return stream->index;
}

// Limits sound to what the container takes: for FLV and SWF 48000 Hz becomes 44100 and 5.1 becomes
// stereo, MXF gets 48000 in every case, and WTV at least 44100.
void MCMuxerBase::ApplyAudioStreamRules(AVStream* stream) {
    AVCodecParameters* par = stream->codecpar;
    if (IsFormat(formatContext, "flv") || IsFormat(formatContext, "swf")) {
        if (par->sample_rate != 11025 && par->sample_rate != 22050 && par->sample_rate != 44100)
            par->sample_rate = 44100;
        if (par->ch_layout.nb_channels > 2) {
            // A channel layout can own memory, so it is released before being overwritten.
            av_channel_layout_uninit(&par->ch_layout);
            av_channel_layout_default(&par->ch_layout, 2);
        }
        return;
    }
    if (IsFormat(formatContext, "mxf")) {
        par->sample_rate = 48000;
        return;
    }
    if (IsFormat(formatContext, "wtv") && par->sample_rate < 44100) par->sample_rate = 44100;
}

void MCMuxerBase::ApplyVideoStreamRules(AVStream* stream) {
    if (!stream || !formatContext) return;
    const AVRational tb = stream->time_base;
    // Whole frames per second, rounded down: 1/25 gives 25 and 1001/30000 gives 29. 0 stands for
    // an unusable time base or one longer than a second.
    const int rate = tb.num != 0 ? tb.den / tb.num : 0;
    if (IsFormat(formatContext, "mxf")) {
        // Only two rates come out: 25 and 29 become 30, 50 becomes 60.
        const int f = rate <= 30 ? 30 : 60;
        stream->time_base = AVRational{1, f};
        return;
    }
    if (IsFormat(formatContext, "mp3") || IsFormat(formatContext, "flac")) {
        // A video stream in a pure audio file is its cover picture.
        stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        return;
    }
    if (IsFormat(formatContext, "asf")) {
        // WMV and WMA share the asf muxer, so the extension decides whether the picture is a
        // cover.
        if (formatContext->url && GetExtensionA(formatContext->url) == "wma")
            stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        return;
    }
    if (IsFormat(formatContext, "gif") && tb.num != 0) {
        // GIF counts delays in hundredths of a second, so 1/1000 becomes 1/100, while 1/25 stays.
        const int f = rate > 100 ? 100 : rate;
        if (f != 0) stream->time_base = AVRational{1, f};
    }
}

// FFmpeg adds this offset, in microseconds, to the packet times as it writes them. It belongs to
// the current context, so it has to be set after InitOutputFmt.
void MCMuxerBase::ShiftTimes(int64_t offsetUs) {
    if (formatContext) formatContext->output_ts_offset = offsetUs;
}

int MCMuxerBase::WriteHead(AVDictionary** options) {
    constexpr const char* kFunction = "MCMuxerBase::WriteHead";
    if (!formatContext) return Fail(AVERROR(EINVAL), kFunction);
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    // Asks for ID3v2.3 tags and replaces a version the caller may have set.
    if (IsFormat(formatContext, "mp3")) av_dict_set(opts, "id3v2_version", "3", 0);

    int ret = 0;
    // Skipped for muxers that open their own output and when a file is open already.
    if (!(formatContext->oformat->flags & AVFMT_NOFILE) && !formatContext->pb) {
        AVDictionary* ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", kLocalFileProtocols, 0);
        ret = avio_open2(&formatContext->pb, formatContext->url, AVIO_FLAG_WRITE,
                         &formatContext->interrupt_callback, &ioOptions);
        av_dict_free(&ioOptions);
    }
    if (ret >= 0) ret = avformat_write_header(formatContext, opts);
    av_dict_free(&local);
    // avformat_write_header can also return a positive value on success, so only negative ones
    // fail and the caller gets 0.
    if (ret < 0) return Fail(NoRoomAsFullDisk(ret), kFunction);
    return 0;
}

// The packet's reference is used up whether the write works or not. av_interleaved_write_frame may
// hold packets back to put them in order, so an error can come from an earlier packet.
int MCMuxerBase::WritePacket(AVPacket* packet) {
    constexpr const char* kFunction = "MCMuxerBase::WritePacket";
    if (!formatContext || !packet) return Fail(AVERROR(EINVAL), kFunction);
    if (packet->size > kLargestPacket) {
        av_packet_unref(packet);  // refused packets are taken like written ones
        return Fail(AVERROR(ENOSPC), kFunction);
    }
    const int ret = av_interleaved_write_frame(formatContext, packet);
    if (ret != 0) return Fail(NoRoomAsFullDisk(ret), kFunction);
    return 0;
}

// Only allowed after a successful WriteHead. It also writes out packets still held back for
// ordering, so a full disk may show up only here.
int MCMuxerBase::WriteTrailer() {
    constexpr const char* kFunction = "MCMuxerBase::WriteTrailer";
    if (!formatContext) return Fail(AVERROR(EINVAL), kFunction);
    const int ret = av_write_trailer(formatContext);
    if (ret != 0) return Fail(NoRoomAsFullDisk(ret), kFunction);
    return 0;
}
