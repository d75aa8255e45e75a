#pragma once
// Owning pointers for the FFmpeg structures the media tests make themselves.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace av_pointers {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct DictDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
// A context made by avformat_alloc_context or avformat_alloc_output_context2.
struct ContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
// A context opened by avformat_open_input.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersDeleter>;
using DictPtr = std::unique_ptr<AVDictionary, DictDeleter>;
using ContextPtr = std::unique_ptr<AVFormatContext, ContextDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

}  // namespace av_pointers
