#include "MediaStates.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "MCAudioConvertBase.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCImageConvertBase.h"
#include "MCMuxerBase.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
constexpr int64_t kJumpUs = 10000000;            // a jump above 10 s is a discontinuity
constexpr int64_t kBackwardUs = 100000;
constexpr int64_t kFarOffUs = 108000000000LL;    // 30 hours

int64_t ToMicroseconds(int64_t t, AVRational base) {
    return av_rescale_q_rnd(t, base, kMicroseconds, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool IsCoverStream(const AVStream* stream) {
    return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool IsDiscontinuous(const MediaStateMachine* m) {
    const AVInputFormat* format = m->demuxer->formatContext->iformat;
    return format && (format->flags & AVFMT_TS_DISCONT);
}

// A stated length is missed when a stream's frames end more than this much before it:
// 2 s, or a tenth of the length for long sources (streams often end a little apart).
constexpr int64_t kShortEndUs = 2000000;
constexpr int64_t kShortEndShare = 10;
// After the demuxer reports damage, the holes each stream shows within this much of its time
// count as skipped data.
constexpr int64_t kReportWindowUs = 1000000;

void NoteReached(MediaStateMachine* m, int slot, int64_t endUs) {
    int64_t& reached = m->reachedUs[slot];
    if (endUs != AV_NOPTS_VALUE && (reached == AV_NOPTS_VALUE || endUs > reached)) reached = endUs;
}

// End of the frame just decoded into the slot (µs), AV_NOPTS_VALUE when it has no time.
int64_t DecodedFrameEnd(const MediaStateMachine* m, int slot) {
    const AVFrame* f = m->frame;
    if (f->pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    if (slot == AVMEDIA_TYPE_AUDIO)
        return f->sample_rate > 0 ? av_rescale_q(f->pts + f->nb_samples, AVRational{1, f->sample_rate}, kMicroseconds)
                                  : AV_NOPTS_VALUE;
    const AVStream* input = m->inputStreams[slot];
    return input ? ToMicroseconds(f->pts + std::max<int64_t>(f->pkt_duration, 0), input->time_base) : AV_NOPTS_VALUE;
}

bool IsMatroska(const MediaStateMachine* m) {
    const AVInputFormat* format = m->demuxer->formatContext->iformat;
    return format && format->name && std::strcmp(format->name, "matroska,webm") == 0;
}

// Where the container says the stream's own data ends (µs), AV_NOPTS_VALUE when it states no
// such end: MP4 keeps a length per track, Matroska writers a DURATION tag (read as an end, the
// lenient of its two readings). The same tag elsewhere was copied from some other file.
int64_t StatedStreamEnd(const MediaStateMachine* m, const AVStream* stream) {
    const std::vector<int64_t>& lengths = m->demuxer->statedStreamLengths;
    const size_t index = size_t(stream->index);
    if (index < lengths.size() && lengths[index] != AV_NOPTS_VALUE && stream->start_time != AV_NOPTS_VALUE)
        return ToMicroseconds(stream->start_time, stream->time_base) + lengths[index];
    if (!IsMatroska(m)) return AV_NOPTS_VALUE;
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    int64_t end = 0;
    if (tag && av_parse_time(&end, tag->value, 1) == 0 && end >= 0) return end;
    return AV_NOPTS_VALUE;
}

int64_t SourceStart(const AVFormatContext* input) {
    return input->start_time == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(input->start_time, 0);
}

// Where the source's stated length ends (µs, on its own times); AV_NOPTS_VALUE when the
// container states none. Only lengths read from the container count: estimates from times or
// the bit rate follow whatever data there is.
int64_t StatedSourceEnd(const MediaStateMachine* m) {
    const AVFormatContext* input = m->demuxer ? m->demuxer->formatContext : nullptr;
    if (!input || input->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return AV_NOPTS_VALUE;
    const int64_t stated = input->duration;
    if (stated == AV_NOPTS_VALUE || stated <= 0) return AV_NOPTS_VALUE;
    const int64_t start = SourceStart(input);
    // A length measured again from the first stamp ends at start + length. Other containers
    // count theirs from the first stamp or up to the last one: the earlier end counts, so
    // neither reading fails a whole source.
    return m->demuxer->measuredFromFirstStamp || stated <= start ? start + stated : stated;
}

// How much of a stream may be missing before the source counts as damaged (µs).
int64_t AllowedShortfall(const MediaStateMachine* m) {
    const AVFormatContext* source = m->demuxer ? m->demuxer->formatContext : nullptr;
    const int64_t length = source ? source->duration : 0;
    // The last picture reached is where it starts: it may last a frame, 4 s at 0.25 fps.
    const int64_t frame = source ? MCDeMuxerBase::LongestFrameUs(source) : 0;
    return std::max(kShortEndUs, length > 0 ? length / kShortEndShare : 0) + frame;
}

// Whether a stream of the source stopped well before the end its container states (a file cut
// short). A stream is held to its own end where the container states one that means its data
// (sound shorter than the pictures by design); time its decoder refused is taken off its end.
// The source as a whole is held to its stated end by the stream that ends last: without ends
// of their own, a still picture or a stream that ends early cannot be told from a lost one.
bool EndedWellBeforeItsLength(const MediaStateMachine* m) {
    const int64_t statedEnd = StatedSourceEnd(m);
    if (statedEnd == AV_NOPTS_VALUE) return false;
    if (!m->outputStreams[AVMEDIA_TYPE_VIDEO] && !m->outputStreams[AVMEDIA_TYPE_AUDIO]) return false;
    const int64_t start = SourceStart(m->demuxer->formatContext);
    const int64_t allowed = AllowedShortfall(m);
    // Repaired times were moved back by the source's start.
    const int64_t shift = m->options.repairTimestamps ? m->startTime : 0;
    int64_t lastReached = AV_NOPTS_VALUE;
    for (int slot : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const AVStream* stream = m->inputStreams[slot];
        if (!m->outputStreams[slot] || !stream || IsCoverStream(stream)) continue;
        if (m->reachedUs[slot] == AV_NOPTS_VALUE && m->lostUs[slot] == 0) continue;  // no data
        const int64_t reached =
            (m->reachedUs[slot] == AV_NOPTS_VALUE ? start : m->reachedUs[slot] + shift) - m->lostUs[slot];
        const int64_t own = StatedStreamEnd(m, stream);
        if (own != AV_NOPTS_VALUE && std::min(own, statedEnd) - reached > allowed) return true;
        lastReached = std::max(lastReached, reached);
    }
    if (lastReached == AV_NOPTS_VALUE) lastReached = start;
    return statedEnd - lastReached > allowed;
}

// Whether a stream lost more than the allowed share of its data to damage its demuxer or
// decoder reported: packets the decoder refused, holes the demuxer left after reporting data it
// skipped, and the rest of a stream that never came back after such a report. Each stream
// answers for its own data, whatever the others reached; a hole nobody reported is kept.
bool LostTooMuchToDamage(const MediaStateMachine* m) {
    if (!m->demuxer || !m->demuxer->formatContext) return false;
    const int64_t statedEnd = StatedSourceEnd(m);
    const int64_t allowed = AllowedShortfall(m);
    for (int slot : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const AVStream* stream = m->inputStreams[slot];
        if (!m->outputStreams[slot] || !stream || IsCoverStream(stream)) continue;
        int64_t lost = m->lostUs[slot] + m->skippedUs[slot];
        if (m->skippedFromUs[slot] != AV_NOPTS_VALUE) {
            const int64_t own = StatedStreamEnd(m, stream);
            const int64_t end = own != AV_NOPTS_VALUE ? own : statedEnd != AV_NOPTS_VALUE ? statedEnd : m->unreadEndUs;
            if (end != AV_NOPTS_VALUE) lost += std::max<int64_t>(end - m->skippedFromUs[slot], 0);
        }
        if (lost > allowed) return true;
    }
    return false;
}

void ShiftPacket(AVPacket* packet, int64_t deltaUs, AVRational base) {
    const int64_t delta = av_rescale_q(deltaUs, kMicroseconds, base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= delta;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= delta;
}

}  // namespace

int StateDeMux::StateHandle(MediaStateMachine* m) {
    if (m_coverOutput < 0)
        m_coverOutput = IsCoverStream(m->outputStreams[AVMEDIA_TYPE_VIDEO]) ? 1 : 0;
    m_next = kStateDeMux;
    const int ret = m->demuxer->GetStreamPacket(m->packet);
    NoteReports(m, ret);
    if (ret == AVERROR_EOF) {
        m_next = kStateFlush;
        return ret;
    }
    if (ret < 0) {
        // A source whose reads keep failing ends the run with the demuxer's record.
        if (++m_readFailures >= kMaxReadFailures) m_next = kStateError;
        return ret;
    }
    m_readFailures = 0;
    m->bytesRead += m->packet->size;
    if (m->packet->pos >= 0) m_dataEnd = std::max(m_dataEnd, m->packet->pos + m->packet->size);
    const int slot = SlotOfStream(*m, m->packet->stream_index);
    if (slot < 0) return 0;
    m->slotIndex = slot;
    AVStream* input = m->inputStreams[slot];
    if (!m->outputStreams[slot] || IsCoverStream(input)) return 0;
    m_next = kStateDeCode;
    AVPacket* p = m->packet;
    if (slot == AVMEDIA_TYPE_VIDEO || slot == AVMEDIA_TYPE_AUDIO) MeasureReportedHole(m, input, slot);
    if (m->options.repairTimestamps) {
        if (!m_offsetSet) {
            m_offset = -m->startTime;
            m_offsetSet = true;
        }
        const int64_t shift = av_rescale_q(m_offset, kMicroseconds, input->time_base);
        if (p->pts != AV_NOPTS_VALUE) p->pts += shift;
        if (p->dts != AV_NOPTS_VALUE) p->dts += shift;
        if (slot == AVMEDIA_TYPE_VIDEO || slot == AVMEDIA_TYPE_AUDIO) FixTimestamps(m, input, slot);
    }
    if (p->pts != AV_NOPTS_VALUE) m_lastPts[slot] = av_rescale_q(p->pts, input->time_base, kMicroseconds);
    if (p->dts != AV_NOPTS_VALUE) {
        m_lastDts[slot] = av_rescale_q(p->dts, input->time_base, kMicroseconds);
        m->position = m_lastDts[slot];
    }
    if (m->streamCopy[slot]) {
        if (p->pts != AV_NOPTS_VALUE && slot != AVMEDIA_TYPE_SUBTITLE)
            NoteReached(m, slot, ToMicroseconds(p->pts + std::max<int64_t>(p->duration, 0), input->time_base));
        av_packet_rescale_ts(p, input->time_base, m->outputStreams[slot]->time_base);
        m_next = kStateMux;
    }
    if (m_coverOutput == 1 && slot == AVMEDIA_TYPE_VIDEO && m->outputStreams[slot]->attached_pic.data)
        m_next = kStateDeMux;
    return 0;
}

void StateDeMux::NoteReports(MediaStateMachine* m, int ret) {
    const uint64_t reports = m->demuxer->DamageReports();
    if (reports != m_reportsSeen) {
        m_reportsSeen = reports;
        for (int slot = 0; slot < kMediaTypeSlots; ++slot) {
            if (m_packetEnd[slot] != AV_NOPTS_VALUE) m_watchUntil[slot] = m_packetEnd[slot] + kReportWindowUs;
        }
    }
    if (ret != AVERROR_EOF) return;
    // A stream that did not come back after a report lost the rest of its data.
    bool endedInDamage = false;
    int64_t reached = AV_NOPTS_VALUE;
    for (int slot = 0; slot < kMediaTypeSlots; ++slot) {
        if (m_watchUntil[slot] != AV_NOPTS_VALUE) {
            m->skippedFromUs[slot] = m_packetEnd[slot];
            endedInDamage = true;
        }
        reached = std::max(reached, m_packetEnd[slot]);  // AV_NOPTS_VALUE is the least value
    }
    // Without a stated end, what the damage hid is measured by the bytes it left unread.
    const int64_t start = SourceStart(m->demuxer->formatContext);
    if (endedInDamage && reached != AV_NOPTS_VALUE && reached > start && m_dataEnd > 0 && m->sourceSize > m_dataEnd)
        m->unreadEndUs = reached + av_rescale(m->sourceSize - m_dataEnd, reached - start, m_dataEnd);
}

// On the source's own times, before any repair: a repair would close the hole. Packets read
// before the damage may still come out after the report (a demuxer hands out what it had
// gathered), so every hole within a short window after it counts.
void StateDeMux::MeasureReportedHole(MediaStateMachine* m, const AVStream* stream, int slot) {
    const AVPacket* p = m->packet;
    const int64_t stamp = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (stamp == AV_NOPTS_VALUE) return;
    const int64_t begin = ToMicroseconds(stamp, stream->time_base);
    int64_t& end = m_packetEnd[slot];
    int64_t& until = m_watchUntil[slot];
    if (until != AV_NOPTS_VALUE) {
        m->skippedUs[slot] += std::max<int64_t>(begin - end, 0);
        if (begin > until) until = AV_NOPTS_VALUE;
    }
    const int64_t packetEnd = begin + ToMicroseconds(std::max<int64_t>(p->duration, 0), stream->time_base);
    if (end == AV_NOPTS_VALUE || packetEnd > end) end = packetEnd;
    // A packet the demuxer marks corrupt is a report of its own.
    if (p->flags & AV_PKT_FLAG_CORRUPT) until = end + kReportWindowUs;
}

void StateDeMux::FixTimestamps(MediaStateMachine* m, AVStream* stream, int slot) {
    AVPacket* p = m->packet;
    const bool discontinuous = IsDiscontinuous(m);
    const int64_t t = p->dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ToMicroseconds(p->dts, stream->time_base);
    if (t != AV_NOPTS_VALUE && m_nextDts[slot] == AV_NOPTS_VALUE && discontinuous) {
        const int64_t delta = t - m->position;
        if (delta < -kJumpUs || delta > kJumpUs) {
            m_offset -= delta;
            ShiftPacket(p, delta, stream->time_base);
        }
    } else if (t != AV_NOPTS_VALUE && m_nextDts[slot] != AV_NOPTS_VALUE) {
        const int64_t delta = t - m_nextDts[slot];
        if (discontinuous) {
            if (std::llabs(delta) > kJumpUs || t + kBackwardUs < std::max(m_lastPts[slot], m_lastDts[slot])) {
                m_offset -= delta;
                ShiftPacket(p, delta, stream->time_base);
            }
        } else {
            if (std::llabs(delta) > kFarOffUs) p->dts = AV_NOPTS_VALUE;
            if (p->pts != AV_NOPTS_VALUE &&
                std::llabs(ToMicroseconds(p->pts, stream->time_base) - m_nextDts[slot]) > kFarOffUs)
                p->pts = AV_NOPTS_VALUE;
        }
    }
    // A bare stream (raw H.264 and the like) carries no times at all: it starts at 0.
    if (p->dts == AV_NOPTS_VALUE && p->pts == AV_NOPTS_VALUE && m_nextDts[slot] == AV_NOPTS_VALUE &&
        !m_timed[slot])
        m_nextDts[slot] = 0;
    if (p->dts != AV_NOPTS_VALUE || p->pts != AV_NOPTS_VALUE) m_timed[slot] = true;
    if (p->dts != AV_NOPTS_VALUE)
        m_nextDts[slot] = ToMicroseconds(p->dts, stream->time_base);
    else if (m_nextDts[slot] != AV_NOPTS_VALUE)
        p->dts = av_rescale_q(m_nextDts[slot], kMicroseconds, stream->time_base);
    int64_t step = p->duration > 0 ? av_rescale_q(p->duration, stream->time_base, kMicroseconds) : 0;
    if (step == 0 && slot == AVMEDIA_TYPE_VIDEO && !m_timed[slot]) {
        // Without durations an untimed picture stream moves on by one frame of its guessed rate.
        const AVRational rate = av_guess_frame_rate(m->demuxer->formatContext, stream, nullptr);
        if (rate.num > 0 && rate.den > 0) step = av_rescale_q(1, av_inv_q(rate), kMicroseconds);
    }
    if (m_nextDts[slot] != AV_NOPTS_VALUE && step > 0)
        m_nextDts[slot] += step;
    else
        m_nextDts[slot] = AV_NOPTS_VALUE;
}

int StateDeCode::StateHandle(MediaStateMachine* m) {
    MCDeCoderBase* decoder = m->slotIndex >= 0 ? m->decoders[m->slotIndex] : nullptr;
    if (!decoder) {
        m_next = kStateDeMux;
        return 0;
    }
    if (m->previousState == kStateDeMux || m->previousState == kStateFlush) {
        // What the decoder refuses never reaches the output: its time counts as lost.
        const AVStream* input = m->inputStreams[m->slotIndex];
        const int64_t lost = input && m->packet->duration > 0 ? ToMicroseconds(m->packet->duration, input->time_base) : 0;
        if (decoder->SendPacket(m->packet) < 0) m->lostUs[m->slotIndex] += lost;
    }
    const int ret = decoder->ReceiveFrame(m->frame, &m->subtitle);
    if (ret == AVERROR(EAGAIN)) m_next = kStateDeMux;
    else if (ret == AVERROR_EOF) m_next = m->slotIndex == AVMEDIA_TYPE_SUBTITLE ? kStateDeMux : kStateFlush;
    else if (ret < 0) m_next = kStateDeMux;  // the packet is given up
    else m_next = kStateConvert;
    if (ret >= 0 && (m->slotIndex == AVMEDIA_TYPE_VIDEO || m->slotIndex == AVMEDIA_TYPE_AUDIO))
        NoteReached(m, m->slotIndex, DecodedFrameEnd(m, m->slotIndex));
    return ret;
}

int StateConvert::StateHandle(MediaStateMachine* m) {
    m_next = kStateDeCode;
    const int slot = m->slotIndex;
    int ret = 0;
    if (m->previousState == kStateDeCode) {
        if (slot == AVMEDIA_TYPE_VIDEO && m->frameConverter) ret = m->frameConverter->SendFrameConvert(m->frame);
        else if (slot == AVMEDIA_TYPE_AUDIO && m->audioConverter) ret = m->audioConverter->SendFrameConvert(m->frame);
        if (ret == AVERROR(EINVAL)) return AVERROR(EAGAIN);
    }
    if (ret == 0) {
        if (slot == AVMEDIA_TYPE_VIDEO && m->frameConverter) ret = m->frameConverter->GetFrameConvert(m->frame);
        else if (slot == AVMEDIA_TYPE_AUDIO && m->audioConverter) ret = m->audioConverter->GetFrameConvert(m->frame);
    }
    if (ret == AVERROR_EOF) {
        m_next = kStateFlush;
    } else if (ret == AVERROR(EAGAIN)) {
        m_next = kStateDeCode;
    } else if (ret < 0) {
        m_next = kStateError;
    } else {
        if (slot == AVMEDIA_TYPE_AUDIO && m->encoders[slot]) {
            const AVCodecContext* encoder = m->encoders[slot]->GetCodecContext();
            if (encoder && encoder->sample_rate > 0)
                m->frame->pts = av_rescale_q(m->frame->pts, AVRational{1, encoder->sample_rate}, encoder->time_base);
        }
        m_next = kStateEnCode;
    }
    return ret;
}

int StateEnCode::StateHandle(MediaStateMachine* m) {
    const int slot = m->slotIndex;
    MCEnCoderBase* encoder = slot >= 0 ? m->encoders[slot] : nullptr;
    if (!encoder) {
        m_next = kStateError;
        return AVERROR(EINVAL);
    }
    int ret = 0;
    if (m->previousState == kStateConvert) {
        ret = slot == AVMEDIA_TYPE_SUBTITLE ? encoder->SendFrame(nullptr, &m->subtitle) : encoder->SendFrame(m->frame, nullptr);
        if (ret == 0) ret = encoder->EnCodeFrame(m->packet);
    } else {
        ret = encoder->EnCodeFrame(m->packet);
    }
    if (ret == AVERROR(EAGAIN)) m_next = slot == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
    else if (ret == AVERROR_EOF) m_next = kStateFlush;
    else if (ret < 0) m_next = kStateError;
    else m_next = kStateMux;
    return ret;
}

namespace {

// Whether packets of a copied H.264/HEVC stream need the Annex B filter: a four-byte start code
// says they are in Annex B already.
bool NeedsAnnexB(const AVPacket* p, const AVStream* output) {
    const uint32_t head = uint32_t(p->data[0]) << 24 | uint32_t(p->data[1]) << 16 | uint32_t(p->data[2]) << 8 | p->data[3];
    if (head == 1) return false;
    if ((head >> 8) == 1) return output->codecpar->extradata_size > 0 && output->codecpar->extradata[0] == 1;
    return true;
}

}  // namespace

int StateMux::StateHandle(MediaStateMachine* m) {
    const int slot = m->slotIndex;
    AVStream* output = slot >= 0 ? m->outputStreams[slot] : nullptr;
    int ret = 0;
    if (!output) {
        ret = AVERROR(EINVAL);
    } else {
        AVPacket* p = m->packet;
        p->stream_index = output->index;
        AVBSFContext* filter = m->bitstreamFilters[slot];
        if (filter && p->size >= 5) {
            if (slot == AVMEDIA_TYPE_VIDEO && !m->filterPackets[0]) m->filterPackets[0] = NeedsAnnexB(p, output);
            if (m->filterPackets[slot]) {
                ret = av_bsf_send_packet(filter, p);
                if (ret >= 0) ret = av_bsf_receive_packet(filter, p);
            }
        }
        if (ret >= 0) {
            if (!m->streamCopy[slot] && m->encoders[slot] && m->encoders[slot]->GetCodecContext())
                av_packet_rescale_ts(p, m->encoders[slot]->GetCodecContext()->time_base, output->time_base);
            if (slot == AVMEDIA_TYPE_VIDEO && IsCoverStream(output) && !output->attached_pic.data)
                av_packet_ref(&output->attached_pic, p);
            ret = m->muxer->WritePacket(p);
        }
    }
    if (!m->options.strictCopyWrites && slot >= 0 && m->streamCopy[slot] && ret != AVERROR(ENOSPC)) ret = 0;
    if (ret < 0) {
        SetEngineError(m->error, ret, "StateMux::StateHandle");
        m_next = kStateError;
        return ret;
    }
    m_next = m->streamCopy[slot] ? kStateDeMux : kStateEnCode;
    return 0;
}

int StateFlush::StateHandle(MediaStateMachine* m) {
    const int previous = m->previousState;
    int ret = 0;
    if (previous == kStateDeMux || previous == kStateEnCode) {
        m->slotIndex = -1;
        // Subtitles drain too: the decoder holds the last cue back until its end.
        while (++m_cursor <= AVMEDIA_TYPE_SUBTITLE) {
            if (!m->outputStreams[m_cursor] || m->streamCopy[m_cursor] || !m->decoders[m_cursor]) continue;
            m->slotIndex = m_cursor;
            av_packet_unref(m->packet);
            m->packet->stream_index = m->inputStreams[m_cursor]->index;
            const AVStream* input = m->inputStreams[m_cursor];
            if (m_cursor == AVMEDIA_TYPE_VIDEO && IsCoverStream(input) && !m->outputStreams[m_cursor]->attached_pic.data) {
                // The cover picture is decoded here, once.
                av_packet_ref(m->packet, &input->attached_pic);
                m->packet->pts = m->packet->dts = 0;
            }
            m_next = kStateDeCode;
            return 0;
        }
        m->slotIndex = -1;
    }
    const int slot = m->slotIndex;
    if (slot == -1) {
        if (m->demuxer->cutShort || EndedWellBeforeItsLength(m) || LostTooMuchToDamage(m)) {
            // A damaged source never reads as converted, however much of it could be.
            SetEngineError(m->error, AVERROR_INVALIDDATA, "StateFlush::StateHandle");
            m_next = kStateError;
            return AVERROR_INVALIDDATA;
        }
        ret = m->muxer->WriteTrailer();
        m_next = ret < 0 ? kStateError : kStateEnd;
        return ret;
    }
    const bool converted = (slot == AVMEDIA_TYPE_AUDIO && m->audioConverter) ||
                           (slot == AVMEDIA_TYPE_VIDEO && m->frameConverter);
    if (previous == kStateDeCode && converted) {
        // The converter's input has ended: what it holds comes out before the encoder drains.
        if (slot == AVMEDIA_TYPE_AUDIO) m->audioConverter->Reset();
        else ret = m->frameConverter->Reset();
        m_next = ret < 0 ? kStateError : kStateConvert;
        return ret;
    }
    if ((previous == kStateConvert && converted) || previous == kStateDeCode) {
        ret = m->encoders[slot] ? m->encoders[slot]->SendFrame(nullptr, nullptr) : 0;
        m_next = kStateEnCode;
    }
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) m_next = kStateError;
    return ret;
}

int StateError::StateHandle(MediaStateMachine* m) {
    const auto take = [m](const EngineError& record) {
        if (!record.HasError()) return false;
        m->error = record;
        return true;
    };
    bool taken = m->demuxer && take(m->demuxer->error);
    for (int i = 0; !taken && i < kMediaTypeSlots; ++i) taken = m->decoders[i] && take(m->decoders[i]->GetError());
    if (!taken && m->error.code == 0) {
        for (int i = 0; !taken && i < kMediaTypeSlots; ++i) taken = m->encoders[i] && take(m->encoders[i]->GetError());
        if (!taken) taken = m->muxer && take(m->muxer->error);
        if (!taken) taken = m->frameConverter && take(m->frameConverter->error);
        if (!taken) taken = m->audioConverter && take(m->audioConverter->error);
    }
    // A run that went wrong never reads as success.
    if (!m->error.HasError()) SetEngineError(m->error, m->error.code != 0 ? m->error.code : AVERROR_UNKNOWN, "MediaStateMachine::Run");
    return 0;
}
