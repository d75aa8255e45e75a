#pragma once
// Picture, audio and special-output effects of one conversion, carried inside EngineOptions.
// Plain record, copied by value.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "EffectArgEntry.h"

// A filter-graph template the frame converter inserts: its bracketed labels are replaced by the
// converter's own pad names. A non-empty `values` table switches it on.
struct CustomFilterTemplate {
    std::map<std::string, std::string> values;
    std::string text;
    std::vector<std::string> inputLabels;
    std::vector<std::string> outputLabels;
};

struct FilterParams {
    double speed = 1.0;
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double colorBalanceRed = 0.0;
    double colorBalanceGreen = 0.0;
    double colorBalanceBlue = 0.0;
    std::string mixFile;       // UTF-8 path
    std::string subtitleFile;  // UTF-8 path
    int64_t mixStart = 0;
    int64_t mixEnd = std::numeric_limits<int64_t>::max();
    double volume = 1.0;
    double mixVolume = 1.0;
    int rotation = 0;  // degrees, added to the source's own
    bool logoEnabled = false;
    int logoSizeKnown = 0;
    int logoWidth = 0;
    int logoHeight = 0;
    std::string logoFile;  // UTF-8 path
    int cropWidth = -1;
    int cropHeight = -1;
    int cropX = -1;  // -1: no crop
    int cropY = -1;
    bool keepAspect = true;
    bool reverse = false;
    bool gifPaletteSelect = true;
    std::string paletteFile;  // UTF-8 path; empty: generated from the video
    CustomFilterTemplate customFilter;
    std::vector<EffectArgEntry> audioEffects;
};
