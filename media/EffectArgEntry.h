#pragma once
// One extra audio effect: its type and the argument bag it owns. Copies get a bag of their own
// (a fresh QAE::__gnrArg() filled from the source); the bag goes with QAE::__releaseArg.

#include "AudioEffect.h"

struct EffectArgEntry {
    EffectArgEntry() = default;
    // Takes ownership of `bag` (may be null).
    EffectArgEntry(int effectType, QAE::IAEArg* bag) : type(effectType), arg(bag) {}
    ~EffectArgEntry();
    EffectArgEntry(const EffectArgEntry& other);
    EffectArgEntry& operator=(const EffectArgEntry& other);
    EffectArgEntry(EffectArgEntry&& other) noexcept;
    EffectArgEntry& operator=(EffectArgEntry&& other) noexcept;

    int type = 0;
    QAE::IAEArg* arg = nullptr;
};
