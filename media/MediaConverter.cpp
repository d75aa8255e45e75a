/*
 * Runs one conversion by pairing a state machine with a hook that watches its transitions. Run
 * builds both and blocks until the machine finishes; at the transitions the hook turns packet
 * times into progress, thins out video frames and stops the machine once `running` is cleared.
 * Reports travel from the hook through the converter's Filter, which remembers the last accepted
 * ratio for reading and for writing separately. The machine holds a raw pointer to the hook, so
 * the hook must outlive it.
 */
#include "MediaConverter.h"

#include <algorithm>
#include <cstdio>

#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MediaText.h"
#include "OutputStreamParameters.h"
#include "UpEndHook.h"

// The machine goes first because it still points at the hook. Left to the member order, m_hook,
// declared last, would be destroyed before m_machine.
MediaConverter::~MediaConverter() {
    m_machine.reset();
    m_hook.reset();
}

int MediaConverter::Run(const std::string& source, const std::string& destination, const EngineOptions& options) {
    m_machine = std::make_unique<MediaStateMachine>(options, source, destination);
    // m_hook keeps ownership; the machine gets the bare pointer, which has to be set before its
    // Run starts.
    if (options.filter.reverse) m_hook = std::make_unique<UpEndHook>(this);
    else m_hook = std::make_unique<ConvertHook>(this);
    m_machine->hook = m_hook.get();
    const int result = m_machine->Run();
    const EngineError& error = m_machine->error;
    if (error.HasError()) {
        std::printf("%s%s\n", error.message.c_str(), error.function.c_str());
        std::fflush(stdout);
    } else {
        // The closing 100 of 100 passes Filter even if the total was already reported, since an
        // equal ratio is accepted. After a cancel it is dropped, because `running` is false by
        // then.
        ReportProgress(Utf8ToWide(source), 100, 100);
    }
    return result;
}

// Compares ratios, not amounts, so a run may switch between µs and bytes. After 50 of 100, 30 of
// 60 passes (0.5 again) and 40 of 100 is dropped. A zero total is refused before it can be stored,
// and the stored totals start at 1, so neither division meets a zero. A true result also tells the
// callers that progressHandler is set.
bool MediaConverter::Filter(int64_t done, int64_t total, int64_t* lastDone, int64_t* lastTotal) {
    if (!progressHandler || !running.load() || total == 0) return false;
    if (double(*lastDone) / double(*lastTotal) > double(done) / double(total)) return false;
    *lastDone = done;
    *lastTotal = total;
    return true;
}

bool MediaConverter::ReportProgress(const std::wstring& name, int64_t done, int64_t total) {
    if (!Filter(done, total, &m_lastDone, &m_lastTotal)) return false;
    return progressHandler->OnProgress(name, done, total);
}

// Keeps its own last pair: reading runs ahead of writing, and with a shared one the higher read
// ratio would suppress the write reports.
bool MediaConverter::ReportReadProgress(const std::wstring& name, int64_t position, int64_t total) {
    if (!Filter(position, total, &m_lastRead, &m_lastReadTotal)) return false;
    return progressHandler->OnReadProgress(name, position, total);
}

void ConvertHook::Report(MediaStateMachine* m, int64_t us, bool read) {
    const int64_t duration = m->demuxer && m->demuxer->formatContext ? m->demuxer->formatContext->duration : 0;
    int64_t done = 0, total = 0;
    if (duration > 0 && duration != AV_NOPTS_VALUE && us != AV_NOPTS_VALUE) {
        // Without timestamp repair the times keep the source's start (10 h in some TS files).
        if (!m->options.repairTimestamps) us -= m->startTime;
        // With a start of 36,000,000,000 µs, a packet at 36,005,000,000 counts as 5,000,000 done.
        // Times before the start become 0, times past the end the full duration.
        done = std::clamp<int64_t>(us, 0, duration);
        total = duration;
    } else {
        // Without a usable duration or time, bytes stand in for both. An empty size gives a total
        // of 0, which Filter drops.
        done = std::min(m->bytesRead, m->sourceSize);
        total = m->sourceSize;
    }
    if (read) m_owner->ReportReadProgress(m_name, done, total);
    else m_owner->ReportProgress(m_name, done, total);
}

// Acts on the pair of the state just left and the state about to run, and may rewrite both to send
// the machine elsewhere.
void ConvertHook::StatePrepare(MediaStateMachine* m) {
    constexpr AVRational kMicroseconds{1, 1000000};
    const int previous = m->previousState, current = m->currentState;
    if (previous == kStateInit) {
        m_name = Utf8ToWide(m->source);
        if (AVStream* video = m->inputStreams[AVMEDIA_TYPE_VIDEO]) {
            const AVRational rate = ClampFrameRate(video, av_guess_frame_rate(m->demuxer->formatContext, video, nullptr));
            const AVRational scale = FrameRateScaleFraction(m->options.frameRateScale);
            // The length of one kept frame: 30 fps at a scale of 1/2 gives (1/30)/(1/2) = 1/15 s.
            // Without a video stream it stays 0/1, which switches the dropping below off.
            m_frameTimeBase = av_div_q(av_inv_q(rate), scale);
        }
    } else if (previous == kStateDeMux) {
        // The countdown starts at 0, so the first packet reports at once; after that one packet in
        // progressInterval + 1 does.
        if (--m_readCountdown < 0) {
            m_readCountdown = m->options.progressInterval;
            Report(m, m->position, true);
            const int slot = m->slotIndex;
            // A packet going straight from demuxing to muxing passes no encoder, so its write
            // progress has to be reported here, in the output stream's time base.
            if (current == kStateMux && slot >= 0 && m->outputStreams[slot] && m->packet->dts != AV_NOPTS_VALUE)
                Report(m, av_rescale_q(m->packet->dts, m->outputStreams[slot]->time_base, kMicroseconds), false);
        }
    } else if (previous == kStateDeCode && current == kStateConvert && m->slotIndex == AVMEDIA_TYPE_VIDEO) {
        AVStream* video = m->inputStreams[AVMEDIA_TYPE_VIDEO];
        if (m->frame->pts != AV_NOPTS_VALUE && video && m_frameTimeBase.num > 0) {
            // Frames are numbered in steps of the scaled rate, and one whose number was already
            // used is dropped. With pts 0 to 4 in 1/30 s and a step of 1/15 s the numbers are 0,
            // 1, 1, 2, 2 (halves round up), so pts 0, 1 and 3 are kept.
            const int64_t t = av_rescale_q(m->frame->pts, video->time_base, m_frameTimeBase);
            if (t > m_lastKept) {
                m_lastKept = t;
            } else {
                // The picture is released and the states are rewritten as if conversion were done,
                // so the machine goes back to decoding instead of converting an empty frame.
                av_frame_unref(m->frame);
                m->previousState = kStateConvert;
                m->currentState = kStateDeCode;
            }
        }
    } else if (previous == kStateEnCode && current == kStateMux) {
        if (--m_writeCountdown < 0) {
            m_writeCountdown = m->options.progressInterval;
            const int slot = m->slotIndex;
            const MCEnCoderBase* encoder = slot >= 0 ? m->encoders[slot] : nullptr;
            if (encoder && encoder->GetCodecContext() && m->packet->dts != AV_NOPTS_VALUE)
                Report(m, av_rescale_q(m->packet->dts, encoder->GetCodecContext()->time_base, kMicroseconds), false);
        }
    }
    // Cancelling is polled here, on each call and whatever the transition, so a stop takes effect
    // at the next state change.
    if (!m_owner->running.load()) m->Stop();
}
