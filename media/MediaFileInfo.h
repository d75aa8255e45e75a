#pragma once
// What the probe reads of one media file: container facts, tags and one record per audio, video
// and subtitle stream, with the demuxer's main audio and video streams copied as summaries.
// Plain records, owned by the probe's caller.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AudioStreamInfo {
    double duration = 0;  // seconds
    int sampleRate = 0;
    int bitsPerRawSample = 0;
    int channels = 0;
    double bitRate = 0;  // kbit/s
    int codecId = 0;
    std::map<std::string, std::string> tags;
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    int streamIndex = -1;
    std::string codecName;
};

struct VideoStreamInfo {
    std::wstring codecName;
    std::wstring sizeText;  // "1920x1080"
    uint64_t frameCount = 0;
    int frameRateNum = 0;
    int frameRateDen = 0;
    int width = 0;
    int height = 0;
    double duration = 0;  // seconds
    int64_t bitRate = 0;  // whole kbit/s
    int aspectNum = 0;
    int aspectDen = 0;
    std::map<std::string, std::string> tags;  // plus "rotate" when the picture is turned
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    int codecId = 0;
    int streamIndex = -1;
};

struct SubtitleStreamInfo {
    std::string codecName;
    int codecId = 0;
    int streamIndex = -1;
    std::map<std::string, std::string> tags;
};

struct MediaFileInfo {
    std::map<std::wstring, std::wstring> metadata;     // container tags, then audio streams'
    std::map<std::wstring, std::wstring> formatNames;  // each short name of the format, as a set
    std::wstring path;
    std::wstring formatName;  // the format's short-name list, lower-cased
    std::vector<std::wstring> formatNameList;
    double duration = -1.0;  // seconds
    int64_t fileSize = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    bool hasSubtitle = false;
    AudioStreamInfo firstAudio;
    VideoStreamInfo firstVideo;
    std::vector<AudioStreamInfo> audioStreams;
    std::vector<VideoStreamInfo> videoStreams;
    std::vector<SubtitleStreamInfo> subtitleStreams;

    // Adds every piece of the comma-separated UTF-8 list (null: nothing) to formatNames.
    void AddFormatNames(const char* utf8NameList);
};
