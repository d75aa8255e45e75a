#pragma once
// What the frame and audio converters are built from: the picture values of FilterParams with
// the set-up's own (source rotation, GIF palette mode, burn-in source), and the audio values
// with the effect list. Plain records, copied by value.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "EffectArgEntry.h"
#include "FilterParams.h"

struct ConverterParams {
    // The picture values (speed, equaliser, colour balance, subtitle file, rotation, logo, crop,
    // keep-aspect, palette file, custom filter); its audio values are not read.
    FilterParams filter;
    int sourceRotation = 0;       // degrees, from the source's display matrix
    bool gifPaletteMode = false;  // GIF output with 8-bit palette frames
    std::string burnInSource;     // UTF-8 path; set when the source's own subtitles are burned in
    int64_t burnInOffsetUs = 0;   // how far the source's frames were moved back from its own times
    // The frames keep the source's own times, which may start hours in: the output then starts
    // at the first frame rather than at 0.
    bool keepsSourceTimes = false;
};

struct AudioConvertParams {
    std::string mixFile;  // UTF-8 path
    double speed = 1.0;
    int64_t mixStart = 0;  // microseconds
    int64_t mixEnd = std::numeric_limits<int64_t>::max();
    double volume = 1.0;
    double mixVolume = 1.0;
    std::vector<EffectArgEntry> effects;  // already holds the tempo, volume and mix entries
    bool keepsSourceTimes = false;        // as in ConverterParams: gaps count from the first frame
};

// Both blocks from the filter block and the set-up's own values. The effect list starts from
// filter.audioEffects and gains tempo (type 5, unless one is there), volume (6) and mix (2)
// entries as the values ask.
void BuildConverterParams(const FilterParams& filter, int sourceRotation, bool gifPaletteMode,
                          const std::string& burnInSource, ConverterParams* picture,
                          AudioConvertParams* audio);
