#pragma once
// Everything one conversion of the media engine needs to know; the caller fills it, every stage
// reads its own copy. Plain record, copied by value.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "FilterParams.h"

// Per-stream arrays are indexed by FFmpeg's media type: 0 video, 1 audio, 2 data, 3 subtitle,
// 4 attachment.
constexpr int kMediaTypeSlots = 5;

struct EngineOptions {
    std::string formatName;  // output container short name; empty: from the file name
    bool useHardware = true;
    bool enableVideo = true;
    bool enableAudio = true;
    bool enableSubtitles = true;
    bool ignoreContainerSubtitleCodecs = false;
    bool allowStreamCopy = true;
    int64_t videoBitRate = 0;  // bit/s; below 1: the encoder decides
    int qualityLevel = 2;      // 1: crf 17, 2: crf 23, other positive: crf 29, 0 or less: none
    int width = -1;
    int height = -1;
    int flacCompressionLevel = -1;
    int vorbisQuality = 0;
    double audioKbps = -1.0;
    int sampleRate = -1;
    int channels = -1;
    double frameRateScale = 1.0;
    std::map<std::wstring, std::wstring> metadata;
    FilterParams filter;
    int progressInterval = 1;
    bool strictCopyWrites = true;
    bool repairTimestamps = true;
    std::array<int, kMediaTypeSlots> codecIds{0, 0, 0, 0, 0};
    std::array<int, kMediaTypeSlots> streamIndexes{-1, -1, -1, -1, -1};
    std::map<std::string, std::string> videoCodecOptions;
    std::map<std::string, std::string> audioCodecOptions;
    int forcedFrameRateNum = 0;
    int forcedFrameRateDen = 1;
    bool fillAudioGaps = false;
};
