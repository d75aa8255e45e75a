/*
 * Opens an FFmpeg encoder context straight from the stream parameters and hands it, with the
 * result of the open, to KeepOpenedContext.
 */
#include "MCEnCoderStreamCopy.h"

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                                     AVDictionary** options, const AVCodecContext* decoderContext)
{
    AVDictionary* ownOptions = nullptr;
    AVDictionary** opts = options ? options : &ownOptions;
    avcodec_free_context(&m_codecContext);

    // No encoder is accepted: FFmpeg then reports why the context cannot be opened.
    const AVCodec* encoder = avcodec_find_encoder(parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    // Stays the result when no context could be allocated.
    int result = AVERROR(ENOMEM);
    if (context) {
        avcodec_parameters_to_context(context, parameters);
        ApplyTiming(context, timeBase, decoderContext);
        result = avcodec_open2(context, encoder, opts);
    }
    // avcodec_open2 leaves unused options in the dictionary; a caller's dictionary keeps them, the
    // local one is freed.
    av_dict_free(&ownOptions);
    return KeepOpenedContext(context, result, "MCEnCoderStreamCopy::InitEnCoder");
}
