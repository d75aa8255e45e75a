/*
 * Steers the state machine by rewriting its previous and current state. Decoded frames are kept
 * from the converter and stacked until every slot has reached the window's end; from then on each
 * return to kStateDeCode hands out a stacked frame instead of decoding. Empty stacks start a
 * window further back, and the real flush comes only when no window is left. m_windowStart sinks
 * to the oldest frame time seen and so fixes where the next window ends.
 */
#include "UpEndHook.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCImageConvertBase.h"
#include "MediaConverter.h"
#include "MediaText.h"
#include "OutputStreamParameters.h"

namespace {

constexpr int kSeekTries = 10;
constexpr int64_t kSeekBackUs = 5000000;
// Keeps the oldest frame of one window out of the next, and moves the end back even when a window
// took no frame.
constexpr int64_t kWindowGapUs = 100;

}  // namespace

// The order of the checks matters: a taken frame or a finished drain can lead on to PopStacks, and
// that to StartWindow, within one call. A popped frame is sent to kStateConvert after the first
// check has passed, so it is not stacked again.
void UpEndHook::StatePrepare(MediaStateMachine* m) {
    if (m->currentState == kStateInit) {
        m->options.allowStreamCopy = false;
        m->options.repairTimestamps = false;
    }
    if (m->previousState == kStateDeCode && m->currentState == kStateConvert) TakeDecodedFrame(m);
    if (m->currentState == kStateFlush && !m_done &&
        (m->previousState == kStateDeMux || m->previousState == kStateDeCode))
        DrainNextDecoder(m);
    if (m->currentState == kStateDeCode && m_finishedSlots == kMediaTypeSlots && !m_done) PopStacks(m);
    if (m->previousState == kStateInit && m->currentState == kStateDeMux) StartWindow(m);
    if (m->previousState == kStateError && m->currentState == kStateInit) {
        m_name = Utf8ToWide(m->source);
    } else if (m->previousState == kStateConvert && m->currentState == kStateEnCode && m->slotIndex >= 0 &&
               m->encoders[m->slotIndex] && m->frame->pts != AV_NOPTS_VALUE) {
        const int64_t t = av_rescale_q(m->frame->pts, m->encoders[m->slotIndex]->GetCodecContext()->time_base,
                                       AV_TIME_BASE_Q);
        // Output time multiplied by the speed gives source time: 10 s written at speed 2 stand for
        // 20 s of source.
        if (--m_progressCountdown < 1) {
            m_progressCountdown = m->options.progressInterval;
            const int64_t duration = m->demuxer->formatContext->duration;
            m_owner->ReportProgress(m_name, int64_t(double(t) * m->options.filter.speed), duration);
        }
    }
    if (!m_owner->running.load()) m->Stop();
}

void UpEndHook::TakeDecodedFrame(MediaStateMachine* m) {
    const int slot = m->slotIndex;
    AVFrame* frame = m->frame;
    int64_t t = AV_NOPTS_VALUE;
    if (frame->pts != AV_NOPTS_VALUE) {
        if (slot == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
            t = av_rescale_q(frame->pts, AVRational{1, frame->sample_rate}, AV_TIME_BASE_Q);
        else if (slot >= 0 && m->inputStreams[slot])
            t = av_rescale_q(frame->pts, m->inputStreams[slot]->time_base, AV_TIME_BASE_Q);
    }
    // A frame without a usable time counts as one at the window's end: it is dropped and finishes
    // its slot, once.
    if (t != AV_NOPTS_VALUE && t < m_windowEnd) {
        if (slot == AVMEDIA_TYPE_AUDIO) {
            if (m_skipNextAudio) m_skipNextAudio = false;
            else m_audioStack.push(frame);
        } else {
            m_videoStack.push(frame);
        }
    } else if (slot >= 0 && !m_reached[slot]) {
        m_reached[slot] = true;
        ++m_finishedSlots;
    }
    av_frame_unref(frame);
    m->previousState = kStateConvert;
    m->currentState = kStateDeCode;
    if (t != AV_NOPTS_VALUE && t < m_windowStart) {
        m_windowStart = t;
        // Replaces the return to decoding set above, so the run ends with ENOMEM before the stacks
        // grow further.
        if (WindowTooLarge(m, t)) {
            SetEngineError(m->error, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
            m->previousState = kStateError;
            m->currentState = kStateEnd;
        }
    }
}

// Estimates the window from its length at 3 bytes per pixel. 1920×1080 at 30 pictures per second
// makes 186,624,000 bytes a second, so the limit is passed after about 34.5 s. Audio is measured
// only when there is no video decoder.
bool UpEndHook::WindowTooLarge(const MediaStateMachine* m, int64_t t) const {
    const double seconds = double(m_windowEnd - t) / 1000000.0;
    if (const MCDeCoderBase* video = m->decoders[AVMEDIA_TYPE_VIDEO]) {
        const AVCodecContext* c = video->GetCodecContext();
        AVStream* stream = m->inputStreams[AVMEDIA_TYPE_VIDEO];
        const AVRational rate = av_guess_frame_rate(m->demuxer->formatContext, stream, nullptr);
        return seconds * av_q2d(rate) * c->width * c->height * 3 > double(kMaxWindowBytes);
    }
    if (const MCDeCoderBase* audio = m->decoders[AVMEDIA_TYPE_AUDIO]) {
        const AVCodecContext* c = audio->GetCodecContext();
        return seconds * c->sample_rate * c->ch_layout.nb_channels * av_get_bytes_per_sample(c->sample_fmt) >
               double(kMaxWindowBytes);
    }
    return false;
}

// At the end of the file the decoders are drained into the stacks one by one; once all are,
// the stacks are played.
void UpEndHook::DrainNextDecoder(MediaStateMachine* m) {
    m->slotIndex = -1;
    // The cursor keeps its place between calls, so each flush drains the next slot that has both a
    // decoder and an encoder.
    while (++m_drainCursor < kMediaTypeSlots) {
        if (!m->encoders[m_drainCursor] || !m->decoders[m_drainCursor]) continue;
        m->slotIndex = m_drainCursor;
        // An empty packet asks the decoder for the frames it still holds.
        av_packet_unref(m->packet);
        m->packet->stream_index = m->inputStreams[m_drainCursor]->index;
        m->previousState = kStateFlush;
        m->currentState = kStateDeCode;
        return;
    }
    // Nothing left to drain: the window is complete, and Flush must not end the run yet.
    m_finishedSlots = kMediaTypeSlots;
    m->previousState = kStateFlush;
    m->currentState = kStateDeCode;
}

void UpEndHook::PopStacks(MediaStateMachine* m) {
    if (m_audioStack.pop(m->frame) == 0) {
        m->slotIndex = AVMEDIA_TYPE_AUDIO;
    } else if (m_videoStack.pop(m->frame) == 0) {
        // The test looks at the end of the window just played. With a start time of 0 and a window
        // reaching back to 0, one more window ending at -100 µs still runs; it stacks nothing, and
        // the run then finishes.
        m->slotIndex = AVMEDIA_TYPE_VIDEO;
    } else if (m->startTime < m_windowEnd) {
        m->previousState = kStateInit;  // the next window, further back: started below
        m->currentState = kStateDeMux;
        return;
    } else {
        m_done = true;
        m->previousState = kStateDeMux;
        m->currentState = kStateFlush;
        return;
    }
    m->previousState = kStateDeCode;
    m->currentState = kStateConvert;
}

void UpEndHook::StartWindow(MediaStateMachine* m) {
    int64_t w = m_windowStart;
    if (w == INT64_MAX) {
        const AVFormatContext* input = m->demuxer->formatContext;
        w = input->duration;
        // Frame times are the source's own, so the first window ends where the source does: at
        // its start (10 h into some captures) plus its duration.
        if (w != AV_NOPTS_VALUE && input->start_time != AV_NOPTS_VALUE) w += std::max<int64_t>(input->start_time, 0);
    }
    // For a 60 s source starting at 0 the first window ends at 59,999,900 µs and the seek aims at
    // 54,999,900. If the oldest frame decoded is at 54,000,000, the next window ends at
    // 53,999,900.
    m_windowEnd = m_windowStart = w - kWindowGapUs;
    m_drainCursor = -1;
    m_finishedSlots = 0;
    m_reached.fill(false);
    for (int i = 0; i < kMediaTypeSlots; ++i) {
        if (m->decoders[i]) m->decoders[i]->Flush();
        // A slot without output gets no frames to finish it, so it counts as finished from the
        // start; otherwise the total would not be reached.
        if (!m->outputStreams[i]) {
            m_reached[i] = true;
            ++m_finishedSlots;
        }
    }
    if (m->frameConverter && m->decoders[AVMEDIA_TYPE_VIDEO] && m->encoders[AVMEDIA_TYPE_VIDEO]) {
        m->frameConverter->Params().burnInSource.clear();
        m->frameConverter->Init(m->decoders[AVMEDIA_TYPE_VIDEO]->GetCodecContext(),
                                m->encoders[AVMEDIA_TYPE_VIDEO]->GetCodecContext(), -1);
    }
    for (int tries = 0; tries < kSeekTries; ++tries) {
        m_skipNextAudio = m_windowEnd > 0;
        if (m->demuxer->SeekStream(-1, m_windowEnd - kSeekBackUs, false) == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m->previousState = kStateInit;
    m->currentState = kStateError;
}
