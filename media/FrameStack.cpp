/*
 * Plays decoded frames backwards: push takes a frame over, reverses its samples if it is audio and
 * notes the latest time, and pop hands back the newest one with a mirrored time. The mirrored
 * times fit together only when all frames are pushed before the first pop, as a later push can
 * raise m_latest.
 */
#include "FrameStack.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Reverses `count` items of `size` bytes in place.
void ReverseItems(uint8_t* data, int count, int size) {
    // Swaps large items in pieces of up to 64 bytes: an item of 100 bytes goes as 64 and then 36.
    uint8_t scratch[64];
    for (int lo = 0, hi = count - 1; lo < hi; ++lo, --hi) {
        uint8_t* a = data + size_t(lo) * size;
        uint8_t* b = data + size_t(hi) * size;
        for (int done = 0; done < size; done += int(sizeof scratch)) {
            const int n = std::min(int(sizeof scratch), size - done);
            std::memcpy(scratch, a + done, size_t(n));
            std::memcpy(a + done, b + done, size_t(n));
            std::memcpy(b + done, scratch, size_t(n));
        }
    }
}

void ReverseSamples(AVFrame* frame) {
    const auto format = AVSampleFormat(frame->format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = frame->ch_layout.nb_channels;
    if (bytes <= 0 || channels <= 0) return;
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        // One item is one instant of every channel.
        ReverseItems(frame->extended_data[0], frame->nb_samples, bytes * channels);
        return;
    case AV_SAMPLE_FMT_U8P:
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBLP:
        // Each plane holds one channel, so a planar item is a single sample.
        for (int c = 0; c < channels; ++c) ReverseItems(frame->extended_data[c], frame->nb_samples, bytes);
        return;
    default:
        return;
    }
}

}  // namespace

int FrameStack::push(AVFrame* frame) {
    AVFrame* kept = av_frame_alloc();
    if (!kept) return AVERROR(ENOMEM);
    av_frame_move_ref(kept, frame);
    // Video frames have no samples and skip the reversal.
    if (kept->nb_samples > 0) {
        // Reversing writes into the buffers, which another holder may share.
        if (av_frame_make_writable(kept) < 0) {
            // The references were moved already, so the caller's frame is empty after this
            // failure.
            av_frame_free(&kept);
            return AVERROR(ENOMEM);
        }
        ReverseSamples(kept);
    }
    if (kept->pts != AV_NOPTS_VALUE) m_latest = std::max(m_latest, kept->pts);
    m_frames.push_back(kept);
    return 0;
}

int FrameStack::pop(AVFrame* out) {
    if (m_frames.empty()) return AVERROR_EOF;
    // av_frame_move_ref overwrites its target, so whatever out still holds must be dropped first.
    av_frame_unref(out);
    AVFrame* newest = m_frames.back();
    m_frames.pop_back();
    av_frame_move_ref(out, newest);
    // Frames pushed at 0, 40 and 80 come back in reverse order with the times 0, 40 and 80.
    if (out->pts != AV_NOPTS_VALUE) out->pts = m_latest - out->pts;
    av_frame_free(&newest);
    return 0;
}

void FrameStack::clear() {
    for (AVFrame*& f : m_frames) av_frame_free(&f);
    m_frames.clear();
}
