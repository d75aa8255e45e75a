#include "MCswfFmtBugfixer.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MediaInfoQuery.h"
#include "MediaText.h"
#include "SwfHeader.h"

std::shared_ptr<IFmtBugfixer> MCswfFmtBugfixer::Create() {
    return std::make_shared<MCswfFmtBugfixer>();
}

bool MCswfFmtBugfixer::Fix(AVFormatContext* context) {
    if (!context || !context->iformat || !context->url) return false;
    double seconds = QueryMediaInfoDuration(Utf8ToWide(context->url));
    // MediaInfo reads no compressed header from a copy cut short; the header alone says it.
    SwfHeader header;
    if (seconds <= 0 && header.Read(context->url)) seconds = header.Seconds();
    const int64_t duration = static_cast<int64_t>(std::trunc(seconds)) * 1000000;
    // Unknown (no library, no answer) keeps FFmpeg's own duration instead of zeroing it.
    if (duration <= 0) return false;
    context->duration = duration;
    // The header's frame count states the length: the source is held to it as to any other.
    context->duration_estimation_method = AVFMT_DURATION_FROM_STREAM;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        stream->duration = av_rescale_q(duration, AV_TIME_BASE_Q, stream->time_base);
    }
    return true;
}
