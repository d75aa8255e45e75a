/*
 * Opens a video encoder on the GPU when one will take the stream. InitEnCoder gets names from
 * GetHwEncoderCandidates in order of preference, sets up a fresh context for each, has
 * MapHwEncoderOptions turn x264-style options into those of the encoder's family, and stops at the
 * first that opens. A failed try is undone, context and options both, before the next one starts.
 * When no name is left, or the stream is not video, the base class's InitEnCoder takes over.
 */
#include "MCEnCoderHw.h"

#include <cstdlib>
#include <string_view>

#include "VersionInfo.h"

namespace {

// One row per x264 preset name, which is the key. refs is shared by the families; the last three
// columns hold the preset name to use for each of them.
struct PresetRow {
    const char* x264;
    const char* refs;
    const char* qsv;
    const char* nvenc;
    const char* amf;
};

// NVENC's lossless presets for the two fastest x264 presets are kept as the product ships them.
constexpr PresetRow kPresets[] = {
    {"ultrafast", "1", "veryfast", "losslesshp", "speed"},
    {"superfast", "1", "veryfast", "lossless", "speed"},
    {"veryfast", "1", "veryfast", "fast", "speed"},
    {"faster", "2", "faster", "fast", "speed"},
    {"fast", "2", "fast", "fast", "speed"},
    {"medium", "2", "medium", "medium", "balanced"},
    {"slow", "5", "slow", "medium", "balanced"},
    {"slower", "8", "slower", "medium", "balanced"},
    {"veryslow", "16", "veryslow", "slow", "quality"},
    {"placebo", "16", "veryslow", "slow", "quality"},
};

enum class HwFamily { Qsv, Nvenc, Amf };

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The size test has to come first: with a shorter text the subtraction would wrap around and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

HwFamily FamilyOf(const AVCodecContext* context)
{
    const std::string_view name = context->codec && context->codec->name ? context->codec->name : "";
    if (EndsWith(name, "qsv"))
        return HwFamily::Qsv;
    if (EndsWith(name, "nvenc"))
        return HwFamily::Nvenc;
    // A name with neither ending counts as AMF, so a further family needs its own test above.
    return HwFamily::Amf;
}

// The row lives in the static table, so it stays valid when the caller then overwrites the
// dictionary's preset. Null for a missing or unlisted preset.
const PresetRow* FindPreset(const AVDictionaryEntry* preset)
{
    if (!preset)
        return nullptr;
    for (const PresetRow& row : kPresets) {
        if (std::string_view(row.x264) == preset->value)
            return &row;
    }
    return nullptr;
}

// The version words compare as signed 16-bit parts, as the run time's installer writes them.
bool IsUsableAmfVersion(const VS_FIXEDFILEINFO& info)
{
    // Each 32-bit word holds two parts: 0x00010004 gives 1 with shift 16 and 4 with shift 0.
    const auto part = [](DWORD word, int shift) { return static_cast<int16_t>((word >> shift) & 0xFFFF); };
    return info.dwSignature == 0xFEEF04BD && part(info.dwFileVersionMS, 16) >= 1 &&
           part(info.dwFileVersionMS, 0) >= 4 && part(info.dwFileVersionLS, 16) >= 4;
}

} // namespace

bool IsAmfRuntimeUsable()
{
    // The bare name: the system's library search decides which file is read.
    const wchar_t* const kRuntime = L"amfrt64.dll";
    DWORD handle = 0;
    // The first call only asks how large the block must be; 0 means there is no version data to
    // read.
    const DWORD size = GetFileVersionInfoSizeW(kRuntime, &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(kRuntime, 0, size, block.data()))
        return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length == 0 || !value)
        return false;
    if (length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // value points into block, so block has to live until this call is done.
    return IsUsableAmfVersion(*static_cast<const VS_FIXEDFILEINFO*>(value));
}

std::vector<std::string> GetHwEncoderCandidates(int codecId)
{
    // Checked anew on each call, and for AMF only: the other names are listed untested and may
    // still fail to open.
    const bool amf = IsAmfRuntimeUsable();
    switch (codecId) {
    case AV_CODEC_ID_H264:
        if (amf)
            return {"h264_nvenc", "h264_amf", "h264_qsv"};
        return {"h264_nvenc", "h264_qsv"};
    case AV_CODEC_ID_HEVC:
        if (amf)
            return {"hevc_nvenc", "hevc_amf", "hevc_qsv"};
        return {"hevc_nvenc", "hevc_qsv"};
    case AV_CODEC_ID_VP9:
        return {"vp9_qsv"};
    default:
        return {};
    }
}

void MapHwEncoderOptions(AVCodecContext* context, AVDictionary** options)
{
    if (!options)
        return;
    const PresetRow* row = FindPreset(av_dict_get(*options, "preset", nullptr, 0));
    const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
    const bool hasCrf = crfEntry != nullptr;
    // Read before the entry is deleted, which frees its text. Text that is no number gives 0.
    const int crf = hasCrf ? std::atoi(crfEntry->value) : 0;
    if (hasCrf)
        av_dict_set(options, "crf", nullptr, 0);
    if (row)
        av_dict_set(options, "refs", row->refs, 0);

    switch (FamilyOf(context)) {
    case HwFamily::Qsv:
        if (row)
            av_dict_set(options, "preset", row->qsv, 0);
        if (hasCrf) {
            context->global_quality = crf;
            // With this flag set, FFmpeg's QSV encoders would take global_quality as a fixed
            // quantizer.
            context->flags &= ~AV_CODEC_FLAG_QSCALE;
        }
        break;
    case HwFamily::Nvenc:
    case HwFamily::Amf: {
        const bool nvenc = FamilyOf(context) == HwFamily::Nvenc;
        if (row)
            av_dict_set(options, "preset", nvenc ? row->nvenc : row->amf, 0);
        if (hasCrf) {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            // The quality becomes a narrow quantizer range: crf 23 gives 21 to 26.
            context->qmin = crf - 2;
            context->qmax = crf + 3;
        }
        // NVENC refuses x264's "refs" and "tune" values.
        if (nvenc) {
            av_dict_set(options, "refs", nullptr, 0);
            av_dict_set(options, "tune", nullptr, 0);
        }
        break;
    }
    }
}

int MCEnCoderHw::OpenHwCandidate(AVCodecContext* context, const AVCodec* encoder, AVDictionary** options)
{
    return avcodec_open2(context, encoder, options);
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                             AVDictionary** options, const AVCodecContext* decoderContext)
{
    AVDictionary* ownOptions = nullptr;
    AVDictionary** opts = options ? options : &ownOptions;
    avcodec_free_context(&m_codecContext);

    const std::vector<std::string> candidates = GetHwEncoderCandidates(parameters->codec_id);
    AVCodecContext* context = nullptr;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        for (const std::string& name : candidates) {
            avcodec_free_context(&context);
            const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
            if (!encoder)
                continue;
            context = avcodec_alloc_context3(encoder);
            if (!context)
                continue;
            avcodec_parameters_to_context(context, parameters);
            ApplyTiming(context, timeBase, decoderContext);
            if (context->pix_fmt == AV_PIX_FMT_NONE)
                context->pix_fmt = AV_PIX_FMT_YUV420P;
            // Has to come before the next two calls, which may rewrite the options: m_optionsCopy
            // is what a failed try restores below.
            ReplaceOptionsCopy(opts);
            ConfigureCodecContext(context, opts);
            MapHwEncoderOptions(context, opts);
            if (EndsWith(name, "qsv")) {
                context->has_b_frames = 0;
                context->max_b_frames = 0;
            }
            if (OpenHwCandidate(context, encoder, opts) == 0) {
                m_codecContext = context;
                av_dict_free(&ownOptions);
                return 0;
            }
            // The next try starts from the options as they stood before this one.
            av_dict_free(opts);
            // av_dict_copy adds to what the target holds, so the dictionary is emptied first.
            // Otherwise an entry such as the "refs" set for AMF could stay behind for the next
            // encoder.
            av_dict_copy(opts, m_optionsCopy, 0);
        }
    }
    avcodec_free_context(&context);
    const int result = MCEnCoderBase::InitEnCoder(parameters, timeBase, opts, decoderContext);
    av_dict_free(&ownOptions);
    return result;
}
