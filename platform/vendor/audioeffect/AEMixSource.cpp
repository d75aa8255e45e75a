/*
 * Decodes one audio stream of a local file, converts it to packed float and hands it out in
 * whatever amounts the caller asks for. Read drains m_buffer and calls Refill when it is empty;
 * Refill has DecodeSome append the next converted frame and decides whether to loop. Once m_ended
 * is set, or when no decoder exists, Read gives silence.
 */
#include "AEMixSource.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace QAE {

AEMixSource::~AEMixSource() { Close(); }

// Each of these calls accepts null and nulls the pointer it is given, so this works after an Open
// that stopped halfway and may run twice.
void AEMixSource::Close() {
    swr_free(&m_swr);
    avcodec_free_context(&m_decoder);
    avformat_close_input(&m_format);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

// On failure, whatever was already made stays in the members until the next Open or the destructor
// calls Close.
int AEMixSource::Open(const std::string& path, int channels, int rate, bool repeat) {
    Close();
    m_channels = channels;
    m_rate = rate;
    m_repeat = repeat;
    if (path.empty() || channels <= 0 || rate <= 0) return AVERROR(EINVAL);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) return AVERROR(ENOMEM);

    // A local file only: the name is never read as another protocol or a playlist of URLs.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    int ret = avformat_open_input(&m_format, url.c_str(), nullptr, &options);
    // The open call leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (ret < 0) return ret;
    if ((ret = avformat_find_stream_info(m_format, nullptr)) < 0) return ret;
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0) return m_stream;
    m_decoder = avcodec_alloc_context3(codec);
    if (!m_decoder) return AVERROR(ENOMEM);
    AVStream* stream = m_format->streams[m_stream];
    if ((ret = avcodec_parameters_to_context(m_decoder, stream->codecpar)) < 0) return ret;
    m_decoder->pkt_timebase = stream->time_base;
    if ((ret = avcodec_open2(m_decoder, codec, nullptr)) < 0) return ret;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    return 0;
}

// Asks the decoder for a frame first and feeds it a packet only on EAGAIN. When reading fails, the
// null packet starts draining, so frames the decoder still holds come out before AVERROR_EOF ends
// the loop.
bool AEMixSource::DecodeSome() {
    for (;;) {
        int ret = avcodec_receive_frame(m_decoder, m_frame);
        if (ret == 0) {
            // Made at the first decoded frame, which supplies the input format and rate, then kept
            // when the file loops.
            if (!m_swr) {
                AVChannelLayout in{}, out{};
                if (m_frame->ch_layout.nb_channels > 0 && av_channel_layout_check(&m_frame->ch_layout))
                    av_channel_layout_copy(&in, &m_frame->ch_layout);
                else
                    av_channel_layout_default(&in, m_decoder->ch_layout.nb_channels);
                av_channel_layout_default(&out, m_channels);
                ret = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_FLT, m_rate, &in,
                                          AVSampleFormat(m_frame->format), m_frame->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&in);
                av_channel_layout_uninit(&out);
                if (ret < 0 || swr_init(m_swr) < 0) {
                    av_frame_unref(m_frame);
                    return false;
                }
            }
            // An upper bound that includes samples held in the resampler. With 2 channels, a room
            // of 1100 and 1024 converted, the buffer grows by 2200 floats and is cut back to 2048
            // new ones.
            const int room = swr_get_out_samples(m_swr, m_frame->nb_samples);
            const size_t old = m_buffer.size();
            m_buffer.resize(old + size_t(std::max(room, 0)) * m_channels);
            uint8_t* dst = reinterpret_cast<uint8_t*>(m_buffer.data() + old);
            const int got = swr_convert(m_swr, &dst, room, const_cast<const uint8_t**>(m_frame->extended_data),
                                        m_frame->nb_samples);
            m_buffer.resize(old + size_t(std::max(got, 0)) * m_channels);
            av_frame_unref(m_frame);
            // The resampler may hold back a short frame entirely; decoding then goes on.
            if (got > 0) return true;
            continue;
        }
        if (ret == AVERROR_EOF) return false;
        if (ret != AVERROR(EAGAIN)) return false;
        ret = av_read_frame(m_format, m_packet);
        if (ret < 0) {
            avcodec_send_packet(m_decoder, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) avcodec_send_packet(m_decoder, m_packet);
        av_packet_unref(m_packet);
    }
}

bool AEMixSource::Refill() {
    if (m_ended || !m_decoder) return false;
    if (DecodeSome()) return true;
    if (!m_repeat) {
        m_ended = true;
        return false;
    }
    // Start the file again; a file that gives nothing even from its start is over.
    if (av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        m_ended = true;
        return false;
    }
    // A drained decoder takes no more packets until it is flushed.
    avcodec_flush_buffers(m_decoder);
    if (DecodeSome()) return true;
    m_ended = true;
    return false;
}

void AEMixSource::Read(float* out, int samples) {
    // Counted in floats: 480 samples of stereo are 960.
    size_t wanted = size_t(std::max(samples, 0)) * m_channels;
    while (wanted > 0) {
        if (m_readPos >= m_buffer.size()) {
            // DecodeSome appends, so the spent audio is dropped first.
            m_buffer.clear();
            m_readPos = 0;
            if (!Refill()) {
                std::fill(out, out + wanted, 0.0f);
                return;
            }
        }
        // With 960 wanted and 600 left, this copies 600, and the next rounds refill and supply the
        // other 360.
        const size_t n = std::min(wanted, m_buffer.size() - m_readPos);
        std::copy_n(m_buffer.data() + m_readPos, n, out);
        m_readPos += n;
        out += n;
        wanted -= n;
    }
}

}  // namespace QAE
