#pragma once
// Constant reference data on media and file types that the library carries: DPI choices, the
// image extension identifiers, file signatures and the codec ids each container allows.
// Nothing in the program decides by them; the working lists are CImgPresets and VideoFormats.
// Each table is made once, on first access, and never changes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CImgPresets.h"
#include "SString.h"

struct DpiChoice {
    int dpi;  // -1: keep the source's resolution
    SStringW label;
};

// Bytes expected at a file offset. The signature holds them from its most significant byte
// down: the first `length` bytes of the big-endian number.
struct FileSignature {
    uint64_t signature;
    uint64_t offset;
    uint32_t length;
    std::wstring typeName;
};

// Container name to libavcodec codec ids (AVCodecID of libavcodec 59), in preference order.
using CodecIdMap = std::map<std::string, std::vector<int>>;

// The 9 DPI choices, "no change" first.
const std::vector<DpiChoice>& GetDpiChoices();
// The 90 image extensions under the ids of the image code's enumeration (0 to 91 but 19 and 49).
const std::vector<ImageFormatEntry>& GetImageExtensionIds();
// The 12 file-system, archive and disk-image signatures.
const std::vector<FileSignature>& GetFileSignatures();
// The video codecs of 16 containers and the audio codecs of 14.
const CodecIdMap& GetVideoCodecMap();
const CodecIdMap& GetAudioCodecMap();
