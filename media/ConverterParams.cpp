/*
 * Splits one filter block into the records the picture and audio converters are built from. The
 * picture record takes the whole block without its audio effects; the audio record takes the sound
 * values and an effect list to which speed, volume and mix file are added as ready-made entries.
 * Either target may be null and is then skipped.
 */
#include "ConverterParams.h"

#include <algorithm>
#include <memory>

namespace {

// QAE::__releaseArg takes the pointer's address, so the deleter passes that of its own parameter.
struct BagRelease {
    void operator()(QAE::IAEArg* bag) const { QAE::__releaseArg(&bag); }
};
using ScopedBag = std::unique_ptr<QAE::IAEArg, BagRelease>;

// The entry gets a copy of the filled bag; the filled one is released.
void AddEntry(std::vector<EffectArgEntry>& list, int type, const ScopedBag& filled) {
    // The new entry takes ownership of this copy, so nothing here releases it.
    QAE::IAEArg* copy = QAE::__gnrArg();
    copy->CopyFrom(filled.get());
    list.emplace_back(type, copy);
}

}  // namespace

void BuildConverterParams(const FilterParams& filter, int sourceRotation, bool gifPaletteMode,
                          const std::string& burnInSource, ConverterParams* picture,
                          AudioConvertParams* audio) {
    if (picture) {
        picture->filter = filter;
        picture->filter.audioEffects.clear();
        picture->sourceRotation = sourceRotation;
        picture->gifPaletteMode = gifPaletteMode;
        picture->burnInSource = burnInSource;
    }
    if (!audio) return;
    AudioConvertParams& a = *audio;
    a.mixFile = filter.mixFile;
    a.speed = filter.speed;
    a.mixStart = filter.mixStart;
    a.mixEnd = filter.mixEnd;
    a.volume = filter.volume;
    a.mixVolume = filter.mixVolume;
    a.effects = filter.audioEffects;
    const bool hasTempo = std::any_of(a.effects.begin(), a.effects.end(),
                                      [](const EffectArgEntry& e) { return e.type == QAE::AE_EFFECT_TEMPO; });
    // A tempo entry already in the list wins over filter.speed, which then adds none.
    if (filter.speed != 1.0 && !hasTempo) {
        ScopedBag bag(QAE::__gnrArg());
        bag->SetFloat("sox_ratio", float(filter.speed));
        AddEntry(a.effects, QAE::AE_EFFECT_TEMPO, bag);
    }
    if (filter.volume != 1.0) {
        ScopedBag bag(QAE::__gnrArg());
        bag->SetFloat("volume_ratio", float(filter.volume));
        AddEntry(a.effects, QAE::AE_EFFECT_VOLUME, bag);
    }
    if (!filter.mixFile.empty()) {
        ScopedBag bag(QAE::__gnrArg());
        bag->SetBool("mix_repeat", true);
        bag->SetString("mix_file_name", filter.mixFile.c_str());
        bag->SetInt64("mix_start", filter.mixStart);
        // A negative start must not overflow the length of an open end.
        const bool overflows = filter.mixStart < 0 &&
                               filter.mixEnd > std::numeric_limits<int64_t>::max() + filter.mixStart;
        // Start 2000000 with end 5000000 gives 3000000; start -1000 with the open default end
        // would pass the maximum, so the maximum is used.
        bag->SetInt64("mix_nmb", overflows ? std::numeric_limits<int64_t>::max()
                                           : filter.mixEnd - filter.mixStart);
        bag->SetInt("mix_volume_dst", int(filter.mixVolume * 100));
        bag->SetInt("mix_volume_src", 100);
        AddEntry(a.effects, QAE::AE_EFFECT_MIX, bag);
    }
}
