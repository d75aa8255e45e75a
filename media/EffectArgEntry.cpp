/*
 * Gives an effect entry value semantics over a raw argument bag: copies duplicate the bag, moves
 * hand it over and leave the source null, so neither ends with two entries owning one bag.
 */
#include "EffectArgEntry.h"

#include <utility>

namespace {

QAE::IAEArg* CopyBag(const QAE::IAEArg* source) {
    if (source == nullptr) return nullptr;
    QAE::IAEArg* bag = QAE::__gnrArg();
    bag->CopyFrom(source);
    return bag;
}

}  // namespace

EffectArgEntry::~EffectArgEntry() { QAE::__releaseArg(&arg); }

EffectArgEntry::EffectArgEntry(const EffectArgEntry& other) : type(other.type), arg(CopyBag(other.arg)) {}

EffectArgEntry& EffectArgEntry::operator=(const EffectArgEntry& other) {
    if (this == &other) return *this;
    // Should the copying throw, this entry still holds its old bag and type.
    QAE::IAEArg* bag = CopyBag(other.arg);
    QAE::__releaseArg(&arg);
    type = other.type;
    arg = bag;
    return *this;
}

EffectArgEntry::EffectArgEntry(EffectArgEntry&& other) noexcept
    : type(other.type), arg(std::exchange(other.arg, nullptr)) {}

EffectArgEntry& EffectArgEntry::operator=(EffectArgEntry&& other) noexcept {
    if (this == &other) return *this;
    QAE::__releaseArg(&arg);
    type = other.type;
    arg = std::exchange(other.arg, nullptr);
    return *this;
}
