#pragma once
// The image compression page's choices: output format, compression mode with its values and
// the output folder. Copied by value; UI thread.

#include <cstdint>

#include "CImgPresets.h"
#include "SString.h"

struct CiImgSettings {
    CiImgSettings();

    int mode = 0;  // 0 quick, 1 ratio, 2 pixel size, 3 target size
    ImageFormatEntry format;
    SStringW formatName = L"keepfmt";
    SStringW formatExt = L"keepfmt";
    int formatId = CImgPresets::kNoFormatId;
    int outputType = 0;  // 0 beside the source, other: into dir
    SStringW dir;        // the desktop folder with a trailing separator
    int fastQuality = 0;   // 0 "普通压缩", 1 "极限压缩", 2 "保证画质"
    int ratioQuality = 30;  // kept with the ratio mode; the conversion does not use it
    double ratioSize = 1.0;  // the file holds it times 100
    int pixelWidth = 100;
    int pixelHeight = 100;
    // Target size in bytes. Unsigned: the panel allows up to 4095 MB.
    uint32_t fileSize = 204800;
};

// The "keep the source's format" entry, which the format table does not hold.
ImageFormatEntry KeepFormatEntry();

// Sets the output format from a name (any case): bmp, png, jpg/jpeg, keepfmt; any other name
// keeps the texts, sets both ids to kNoFormatId and both flags to 0.
void ParseOutputFormat(CiImgSettings& settings, const SStringW& name);

// ratio x 100, rounded: a stored 29 stays 29 (truncating 0.29 x 100 would give 28).
int RatioPercent(double ratio);
