#pragma once
// One effect of the library: its type and its own argument bag. Made by QAE::__gnrEffect.

#include "AEArgBag.h"
#include "AudioEffect.h"

namespace QAE {

class AEEffect : public IAEEffect {
public:
    explicit AEEffect(AEEffectType type) : m_type(type) {}
    AEEffectType Type() const override { return m_type; }
    IAEArg* Arg() override { return &m_arg; }

private:
    AEEffectType m_type;
    AEArgBag m_arg;
};

}  // namespace QAE
