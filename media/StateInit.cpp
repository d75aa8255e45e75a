/*
 * Prepares a conversion: opens source and destination, decides for video, sound and subtitles
 * whether each is copied, re-encoded, burned in or left out, and writes the output header.
 * StateHandle drives the steps, and all of them leave their results in the MediaStateMachine.
 * InitStreams comes first, because the header describes the streams it adds; FixAmvAudio may still
 * correct them before WriteHead. CreateConverters runs last, since it links the decoders and
 * encoders that InitStreams opened. One ConverterParams travels through the steps and gathers the
 * source rotation and the burn-in file on the way.
 */
#include <sys/stat.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "ConverterParams.h"
#include "MCAudioConvertBase.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCEnCoderHw.h"
#include "MCEnCoderStreamCopy.h"
#include "MCImageConvertBase.h"
#include "MCMuxerBase.h"
#include "MediaStates.h"
#include "MediaText.h"
#include "OutputStreamParameters.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The FFmpeg free functions used by these three deleters take the address of a pointer and set it
// to null. The deleter's own by-value copy serves for that, as unique_ptr gives up its pointer
// anyway.
struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ScopedParameters = std::unique_ptr<AVCodecParameters, ParametersFree>;
struct DictFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// An id without a descriptor counts as not text, so InitStreams pairs it with the container's
// bitmap codec.
bool IsTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// A stream whose kind FFmpeg cannot tell (Ogg pictures under a header name it does not know).
bool HasStreamOfUnknownKind(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_UNKNOWN) return true;
    }
    return false;
}

// These two codecs are stored either with length prefixes, as in MP4, or with start codes (Annex
// B), so a copy between containers may have to convert the packets.
bool IsH264OrHevc(int id) { return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC; }

// Such containers keep the codec's parameter sets in the file header instead of in the packets.
// The answer steers three places: the encoder flag, the way a copy is set up, and the Annex B
// filter in CreateConverters.
bool NeedsGlobalHeader(const MCMuxerBase& muxer) {
    return muxer.formatContext->oformat->flags & AVFMT_GLOBALHEADER;
}

// The destination names the source itself (the same file, through any link).
bool IsSameFile(const std::string& a, const std::string& b) {
    // stat follows symbolic links, and device plus inode also match hard links. A destination that
    // does not exist yet fails the call and counts as a different file.
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Demuxers of bare video streams: their packets carry no presentation times.
bool IsRawVideoFormat(const AVInputFormat* format) {
    if (!format || !format->name) return false;
    // The flag covers demuxers that declare the lack of times themselves; the names below add
    // further ones. strcmp wants the full name, so a demuxer with a list of names such as
    // "mov,mp4,..." does not match by one part of it.
    if (format->flags & AVFMT_NOTIMESTAMPS) return true;
    for (const char* name : {"h264", "hevc", "mpegvideo", "m4v", "h263", "cavsvideo", "vc1", "avs2", "rawvideo"}) {
        if (std::strcmp(format->name, name) == 0) return true;
    }
    return false;
}

bool SameLayout(const AVCodecParameters* a, const AVCodecParameters* b) {
    // The comparison gives 0 for equal, 1 for different and a negative value for an invalid
    // layout, so a broken layout counts as different and leads to decoding.
    return av_channel_layout_compare(&a->ch_layout, &b->ch_layout) == 0;
}

// Whether the slot's output would equal its input, so the stream can be copied.
bool CanCopy(const MediaStateMachine* m, const ConverterParams& params, int slot, const AVCodecParameters* in,
             const AVCodecParameters* out, AVRational outRate, AVRational inRate) {
    const FilterParams& f = m->options.filter;
    if (in->codec_id != out->codec_id) return false;
    // A raw stream has no times a copy could keep; decoding gives its pictures their times.
    if (IsRawVideoFormat(m->demuxer->formatContext->iformat)) return false;
    if (slot == AVMEDIA_TYPE_VIDEO) {
        // Each filter must be at its neutral value, with cropX -1 meaning no crop. Rates are
        // compared by value: a time base of 1/25 arrives as 25/1 and equals a guessed 50/2.
        // InitStreams sets burnInSource before its stream loop, so subtitles chosen there for
        // burning in already rule out a copy here.
        return in->width == out->width && in->height == out->height && av_cmp_q(outRate, inRate) == 0 && f.speed == 1 &&
               f.contrast == 1 && f.brightness == 0 && f.saturation == 1 && f.colorBalanceRed == 0 &&
               f.colorBalanceGreen == 0 && f.colorBalanceBlue == 0 && !f.logoEnabled && f.cropX == -1 &&
               f.rotation == 0 && f.subtitleFile.empty() && f.customFilter.values.empty() &&
               params.burnInSource.empty();
    }
    if (slot == AVMEDIA_TYPE_AUDIO) {
        return in->sample_rate == out->sample_rate && SameLayout(in, out) && f.mixFile.empty() && f.volume == 1;
    }
    // Subtitles and the unused slots are never copied.
    return false;
}

// A decoder's options: one thread for a trial, which only proves that the decoder opens, and
// for a cover picture, whose one packet is decoded after the input has ended and must come out
// at once; otherwise none, and the decoder takes the threads its codec can use.
AVDictionary* DecoderOptions(const AVStream* stream, bool trial) {
    // The caller frees the result. Null is FFmpeg's empty dictionary, so the case without options
    // needs no special handling.
    AVDictionary* options = nullptr;
    if (trial || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) av_dict_set(&options, "threads", "1", 0);
    return options;
}

}  // namespace

// Runs the whole set-up and picks the next state: kStateDeMux on success, kStateError on failure.
// Muxer and demuxer are stored in the machine at once, so the error search further down can look
// into them whichever step failed.
int StateInit::StateHandle(MediaStateMachine* m) {
    m->muxer = new MCMuxerBase();
    m->demuxer = new MCDeMuxerBase();
    ConverterParams params;
    // A first pass without rotation or burn-in file, so InitStreams and CanCopy have filled
    // parameters to work with. CreateConverters builds them again once both are known.
    BuildConverterParams(m->options.filter, 0, false, "", &params, nullptr);
    int ret = 0;
    if (IsSameFile(m->source, m->destination)) {
        // Opening the output would truncate the source.
        ret = AVERROR(EINVAL);
    } else {
        ret = InitStreams(m, &params);
        if (ret == 0) {
            FixAmvAudio(m);
            // Kept source times may start hours in, which MP4 keeps as an empty stretch: every
            // stream moves back by the source's start, as repair would. avoid_negative_ts aligns
            // decoding times instead and would leave the B-frame delay empty. Reversed output
            // counts from 0; a speed change scales the times.
            const FilterParams& f = m->options.filter;
            // Times here are in microseconds: a source starting at one hour has startTime
            // 3600000000 and is shifted by the negative of that.
            if (!m->options.repairTimestamps && !f.reverse && f.speed == 1 && m->startTime > 0)
                m->muxer->ShiftTimes(-m->startTime);
            ret = m->muxer->WriteHead(nullptr);
            if (ret == 0) ret = CreateConverters(m, &params);
        }
    }
    // Allocated on the failure path too; if it fails, ENOMEM replaces an earlier result.
    m->frame = av_frame_alloc();
    if (!m->frame) ret = AVERROR(ENOMEM);
    if (ret < 0) {
        // A failure no component recorded is recorded here, so it never reads as success.
        bool recorded = m->demuxer->error.HasError() || m->muxer->error.HasError();
        // Slots without a stream hold null, and a plainly copied stream has neither decoder nor
        // encoder, hence the checks before each call.
        for (int i = 0; i < kMediaTypeSlots; ++i) {
            recorded = recorded || (m->decoders[i] && m->decoders[i]->GetError().HasError()) ||
                       (m->encoders[i] && m->encoders[i]->GetError().HasError());
        }
        recorded = recorded || (m->frameConverter && m->frameConverter->error.HasError()) ||
                   (m->audioConverter && m->audioConverter->error.HasError());
        if (!recorded) SetEngineError(m->error, ret, "StateInit::StateHandle");
        m_next = kStateError;
        return ret;
    }
    m_next = kStateDeMux;
    return ret;
}

// Opens both files, settles one input stream per kind, then handles video, sound and subtitles in
// that order: try the decoder, work out the output parameters, add the output stream, and set up
// either a copy or a decoder with an encoder. An early return leaves what was opened so far in the
// machine, where StateHandle looks for the recorded error.
int StateInit::InitStreams(MediaStateMachine* m, ConverterParams* params) {
    EngineOptions& o = m->options;
    int ret = m->demuxer->InitDeMuxer(m->source, nullptr);
    if (ret != 0) return ret;
    m->sourceSize = GetFileSize64(Utf8ToWide(m->source));
    ret = m->muxer->InitOutputFmt(m->destination, o.formatName.empty() ? nullptr : o.formatName.c_str());
    if (ret != 0) return ret;
    AVCodecID video, audio, text, bitmap;
    m->muxer->GetDefaultCodecs(video, audio, text, bitmap);

    AVFormatContext* input = m->demuxer->formatContext;
    // Slots are numbered like AVMediaType: 0 video, 1 audio, 2 data, 3 subtitle, 4 attachment.
    // Data and attachments are not converted and stay at -1.
    const int best[kMediaTypeSlots] = {m->demuxer->bestVideo, m->demuxer->bestAudio, -1, m->demuxer->bestSubtitle, -1};
    for (int slot : {0, 1, 3}) {
        // A negative index asks for the demuxer's best stream, and the choice is written back to
        // the options. An index past the end, such as 5 in a file with 3 streams, gives a null
        // input, and the loop below skips that slot.
        if (o.streamIndexes[slot] < 0) o.streamIndexes[slot] = best[slot];
        const int index = o.streamIndexes[slot];
        m->inputStreams[slot] = index >= 0 && unsigned(index) < input->nb_streams ? input->streams[index] : nullptr;
    }
    // Without pictures, a stream nobody can identify may be the pictures no decoder knows: the
    // sound alone would be no conversion of the source.
    if (o.enableVideo && video != AV_CODEC_ID_NONE && !m->inputStreams[AVMEDIA_TYPE_VIDEO] &&
        HasStreamOfUnknownKind(input))
        return AVERROR_DECODER_NOT_FOUND;
    // With both codecs gone, a wanted subtitle stream falls into the burn-in case below.
    if (o.ignoreContainerSubtitleCodecs) text = bitmap = AV_CODEC_ID_NONE;
    AVCodecID subtitleCodec = text;
    AVStream* subtitleInput = m->inputStreams[AVMEDIA_TYPE_SUBTITLE];
    if (o.enableSubtitles && subtitleInput) {
        subtitleCodec = IsTextSubtitle(subtitleInput->codecpar->codec_id) ? text : bitmap;
        // Only subtitles that exist and are wanted are ever burned in.
        if (o.filter.rotation != 0 || o.filter.cropX != -1 || subtitleCodec == AV_CODEC_ID_NONE) {
            // Without a codec the stream loop skips the slot, so the subtitles do not appear both
            // in the picture and as a stream.
            subtitleCodec = AV_CODEC_ID_NONE;
            params->burnInSource = m->source;
        }
    }
    // The container's start is already in microseconds. The loop below lowers it if a converted
    // stream begins earlier.
    if (input->start_time != AV_NOPTS_VALUE) m->startTime = input->start_time;

    const int codecs[kMediaTypeSlots] = {video, audio, 0, subtitleCodec, 0};
    const bool enabled[kMediaTypeSlots] = {o.enableVideo, o.enableAudio, false, o.enableSubtitles, false};
    bool copiedVideo = false;
    for (int slot : {0, 1, 3}) {
        AVStream* in = m->inputStreams[slot];
        if (!in || codecs[slot] == 0 || !enabled[slot]) continue;
        const AVCodecParameters* inPar = in->codecpar;
        const AVRational guessed = ClampFrameRate(in, av_guess_frame_rate(input, in, nullptr));
        // This takes the raw guess, because ClampFrameRate would turn a value below one frame per
        // second upside down. A rate of 1/5, one picture in five seconds, switches time repair off
        // for the whole conversion, as StateHandle and CreateConverters read the same option
        // later.
        if (slot == AVMEDIA_TYPE_VIDEO && av_guess_frame_rate(input, in, nullptr).num < av_guess_frame_rate(input, in, nullptr).den)
            o.repairTimestamps = false;
        // An unknown codec is id 0, as is "the container's own": never a copy, always tried.
        const bool copyWanted = o.allowStreamCopy && inPar->codec_id != AV_CODEC_ID_NONE &&
                                int(inPar->codec_id) == o.codecIds[slot];
        // The trial comes before AddStream, because a stream once added to the output would stay
        // there without data. The trial decoder is destroyed at the end of this block; the working
        // one is opened further down.
        if (!copyWanted) {
            AVDictionary* trialOptions = DecoderOptions(in, true);
            MCDeCoderBase trial;
            const int opened = trial.InitDeCoder(inPar, in->time_base, &trialOptions);
            av_dict_free(&trialOptions);
            // Sound or subtitles no decoder opens are left out; a video without its pictures
            // would be no conversion of its source. A cover picture is only decoration.
            if (opened != 0 && slot == AVMEDIA_TYPE_VIDEO && !(in->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return opened;
            if (opened != 0) continue;
        }
        if (slot == AVMEDIA_TYPE_VIDEO) {
            // Without a picture size no output size can be derived, so the video is left out.
            if (inPar->width == 0 || inPar->height == 0) continue;
            params->sourceRotation = int(GetStreamRotation(in));
            // If either side is missing, both are computed from the displayed size. 720x576 with
            // pixel aspect 16/15 reduces to 4/3, which gives a display width of 4 * 576 / 3 = 768.
            if (o.width < 1 || o.height < 1) {
                AVRational sar = inPar->sample_aspect_ratio;
                if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
                AVRational dar;
                av_reduce(&dar.num, &dar.den, int64_t(inPar->width) * sar.num, int64_t(inPar->height) * sar.den, INT32_MAX);
                const int displayWidth = int(int64_t(dar.num) * inPar->height / dar.den);
                // Source and user rotation add up, and the output is the box that encloses the
                // turned picture. At 90 degrees 768x576 becomes 576x768; the absolute values keep
                // the sides positive at 180 and 270 degrees.
                const double theta = (params->sourceRotation + o.filter.rotation) / 180.0 * kPi;
                o.width = int(std::fabs(std::cos(theta) * displayWidth) + std::fabs(std::sin(theta) * inPar->height));
                o.height = int(std::fabs(std::cos(theta) * inPar->height) + std::fabs(std::sin(theta) * displayWidth));
            }
        }
        AVCodecParameters* rawOut = nullptr;
        AVDictionary* rawOptions = nullptr;
        AVRational timeBase{0, 1};
        ret = BuildOutputParameters(o, codecs[slot], in, &rawOut, &rawOptions, &timeBase);
        // Both results get their owners before the return code is checked, so an early return
        // frees them as well.
        ScopedParameters out(rawOut);
        std::unique_ptr<AVDictionary, DictFree> encoderOptions(rawOptions);
        if (ret != 0) return ret;
        const int added = m->muxer->AddStream(out.get(), &timeBase);
        if (added < 0) break;  // the muxer refused it: the stream set-up ends here
        AVStream* output = m->muxer->formatContext->streams[added];
        m->outputStreams[slot] = output;
        const bool copy = o.allowStreamCopy && slot != AVMEDIA_TYPE_SUBTITLE &&
                          CanCopy(m, *params, slot, inPar, out.get(), av_inv_q(timeBase), guessed);
        m->streamCopy[slot] = copy;
        if (copy && slot == AVMEDIA_TYPE_VIDEO) copiedVideo = true;
        const bool globalHeader = NeedsGlobalHeader(*m->muxer);
        // A copy normally needs no codec objects. H.264 and HEVC going to a container without
        // global headers take the other branch instead, with an opened decoder and
        // MCEnCoderStreamCopy, and CreateConverters adds the Annex B filter for them.
        if (copy && (globalHeader || !IsH264OrHevc(inPar->codec_id))) {
            // This context is never opened. It only carries the input's parameters and the new
            // time base over to the output stream.
            std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(nullptr));
            if (!context) return AVERROR(ENOMEM);
            ret = avcodec_parameters_to_context(context.get(), inPar);
            if (ret < 0) return ret;
            context->time_base = timeBase;
            // These block sizes come from the source container and do not describe the real,
            // varying packet size, so they are reset to 0, meaning unknown. An MP3 stream with any
            // other value, say 417, keeps it.
            if (slot == AVMEDIA_TYPE_AUDIO &&
                ((inPar->codec_id == AV_CODEC_ID_MP3 &&
                  (inPar->block_align == 1 || inPar->block_align == 576 || inPar->block_align == 1152)) ||
                 inPar->codec_id == AV_CODEC_ID_AC3))
                context->block_align = 0;
            CopyContextToStream(output, context.get());
            // A tag belongs to the container it came from; 0 lets the output muxer choose its own.
            output->codecpar->codec_tag = 0;
        } else {
            auto* decoder = new MCDeCoderBase();
            m->decoders[slot] = decoder;
            AVDictionary* decoderOptions = DecoderOptions(in, false);
            ret = decoder->InitDeCoder(inPar, in->time_base, &decoderOptions);
            av_dict_free(&decoderOptions);
            if (ret != 0) return ret;
            // Must precede InitEnCoder, which is handed this decoder context.
            if (slot == AVMEDIA_TYPE_VIDEO)
                const_cast<AVCodecContext*>(decoder->GetCodecContext())->framerate = guessed;
            // A copy takes precedence over hardware encoding, and sound always gets a software
            // encoder.
            MCEnCoderBase* encoder = copy ? new MCEnCoderStreamCopy()
                                     : (slot == AVMEDIA_TYPE_VIDEO && o.useHardware) ? new MCEnCoderHw()
                                                                                      : new MCEnCoderBase();
            m->encoders[slot] = encoder;
            // Ownership leaves the unique_ptr, because av_dict_set and InitEnCoder take the
            // address of the pointer and may replace it. From here it is freed by hand, before the
            // result is checked.
            AVDictionary* dict = encoderOptions.release();
            // Appending joins the strings, so flags already set, such as "+bitexact", become
            // "+bitexact+global_header" instead of being lost.
            if (globalHeader) av_dict_set(&dict, "flags", "+global_header", AV_DICT_APPEND);
            ret = encoder->InitEnCoder(out.get(), timeBase, &dict, decoder->GetCodecContext());
            av_dict_free(&dict);
            if (ret != 0) return ret;
            // Only an opened encoder has its final parameters, including the global header bytes
            // the container needs.
            CopyContextToStream(output, encoder->GetCodecContext());
        }
        // An unknown start counts as 0; rescaling the AV_NOPTS_VALUE marker would give a
        // meaningless time. A start of 9000 in 1/90000 units becomes 100000 microseconds and
        // replaces a later startTime.
        if (in->start_time == AV_NOPTS_VALUE) in->start_time = 0;
        m->startTime = std::min(m->startTime, av_rescale_q(in->start_time, in->time_base, AVRational{1, 1000000}));
    }
    // Copied pictures are not turned, so the player still needs the source's display matrix. The
    // new side data belongs to the output stream; if its allocation fails, the conversion goes on
    // without it.
    if (copiedVideo) {
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(m->inputStreams[0], AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix) {
            uint8_t* copy = av_stream_new_side_data(m->outputStreams[0], AV_PKT_DATA_DISPLAYMATRIX, size);
            if (copy) std::memcpy(copy, matrix, size);
        }
    }
    return TransferMetadata(o, *m->demuxer, *m->muxer);
}

// AMV pairs each picture with one sound packet, so the sound frame has to last exactly as long as
// a picture. Other containers, or an output lacking one of the two streams, are left alone.
void StateInit::FixAmvAudio(MediaStateMachine* m) {
    AVFormatContext* out = m->muxer->formatContext;
    AVStream* video = m->outputStreams[AVMEDIA_TYPE_VIDEO];
    AVStream* audio = m->outputStreams[AVMEDIA_TYPE_AUDIO];
    if (!out || std::strcmp(out->oformat->name, "amv") != 0 || !video || !audio) return;
    // At 15 pictures per second a picture lasts 66667 microseconds, which at 22050 Hz makes 1470
    // samples.
    const int64_t frameUs = av_rescale(1000000, video->time_base.num, video->time_base.den);
    const int samples = int(av_rescale(audio->codecpar->sample_rate, frameUs, 1000000));
    audio->codecpar->frame_size = samples;
    // Two 4-bit samples share a byte, rounded up, behind an 8-byte packet header: 1470 samples
    // give 735 + 8 = 743 bytes.
    audio->codecpar->block_align = ((samples + 1) >> 1) + 8;
    // The encoder context must agree with the stream, as CreateConverters hands it to the sound
    // converter afterwards. A copied stream has no encoder to correct.
    if (MCEnCoderBase* encoder = m->encoders[AVMEDIA_TYPE_AUDIO]) {
        auto* context = const_cast<AVCodecContext*>(encoder->GetCodecContext());
        if (context) {
            context->frame_size = samples;
            context->block_align = audio->codecpar->block_align;
        }
    }
}

// Builds what sits between decoder and encoder, or the packet filter for a copied video. It
// returns 0 or the first error; each object is stored in the machine before its Init, so
// StateHandle can find the error it recorded.
int StateInit::CreateConverters(MediaStateMachine* m, ConverterParams* params) {
    AudioConvertParams audio;
    BuildConverterParams(m->options.filter, params->sourceRotation, params->gifPaletteMode, params->burnInSource,
                         params, &audio);
    // Picture and sound get the same setting; if one kept source times and the other did not, they
    // would drift apart.
    params->keepsSourceTimes = audio.keepsSourceTimes = !m->options.repairTimestamps;
    if (m->outputStreams[AVMEDIA_TYPE_VIDEO]) {
        const AVStream* subtitleInput = m->inputStreams[AVMEDIA_TYPE_SUBTITLE];
        // Catches wanted subtitles that ended up without an output stream, provided FFmpeg has a
        // decoder to draw them with.
        if (m->options.enableSubtitles && subtitleInput && !m->outputStreams[AVMEDIA_TYPE_SUBTITLE] &&
            avcodec_find_decoder(subtitleInput->codecpar->codec_id))
            params->burnInSource = m->source;
        // Repaired times start at 0; burned-in text keeps the source's own times.
        if (m->options.repairTimestamps) params->burnInOffsetUs = m->startTime;
        if (!m->streamCopy[AVMEDIA_TYPE_VIDEO]) {
            const AVCodecParameters* out = m->outputStreams[AVMEDIA_TYPE_VIDEO]->codecpar;
            // Has to be set before the converter is constructed from these parameters.
            if (out->codec_id == AV_CODEC_ID_GIF && out->format == AV_PIX_FMT_PAL8) params->gifPaletteMode = true;
            m->frameConverter = new MCImageConvertBase(*params);
            const int ret = m->frameConverter->Init(m->decoders[AVMEDIA_TYPE_VIDEO]->GetCodecContext(),
                                                    m->encoders[AVMEDIA_TYPE_VIDEO]->GetCodecContext(), -1);
            if (ret != 0) return ret;
        } else if (!NeedsGlobalHeader(*m->muxer) &&
                   IsH264OrHevc(m->inputStreams[AVMEDIA_TYPE_VIDEO]->codecpar->codec_id)) {
            // MP4-style packets hold length-prefixed units, while containers without global
            // headers, such as MPEG-TS, expect start codes and parameter sets within the stream.
            // The filter rewrites the packets accordingly.
            const bool hevc = m->inputStreams[AVMEDIA_TYPE_VIDEO]->codecpar->codec_id == AV_CODEC_ID_HEVC;
            const AVBitStreamFilter* filter = av_bsf_get_by_name(hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb");
            if (filter) {
                // A reference into the machine, so the context is kept there even if a later step
                // fails.
                AVBSFContext*& context = m->bitstreamFilters[AVMEDIA_TYPE_VIDEO];
                int ret = av_bsf_alloc(filter, &context);
                if (ret >= 0) ret = avcodec_parameters_copy(context->par_in, m->inputStreams[0]->codecpar);
                if (ret >= 0) ret = avcodec_parameters_copy(context->par_out, m->outputStreams[0]->codecpar);
                if (ret >= 0) {
                    // The filter works in the output time base, which FFmpeg muxers may change
                    // while writing the header. Packets must be rescaled to it before they enter.
                    context->time_base_in = m->outputStreams[0]->time_base;
                    context->time_base_out = m->outputStreams[0]->time_base;
                    ret = av_bsf_init(context);
                }
                if (ret < 0) return ret;
            }
        }
    }
    if (m->outputStreams[AVMEDIA_TYPE_AUDIO] && !m->streamCopy[AVMEDIA_TYPE_AUDIO]) {
        auto* converter = new MCAudioConvertBase(std::make_shared<MCAudioFilter>(QAE::__gnrLinkerFfmpeg()));
        m->audioConverter = converter;
        converter->SetParams(audio);
        const int ret = converter->Init(m->decoders[AVMEDIA_TYPE_AUDIO]->GetCodecContext(),
                                        m->encoders[AVMEDIA_TYPE_AUDIO]->GetCodecContext(), -1);
        if (ret != 0) return ret;
        converter->SetFillGaps(m->options.fillAudioGaps);
    }
    return 0;
}
