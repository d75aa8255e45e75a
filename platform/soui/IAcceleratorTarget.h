#pragma once
// Told when an accelerator registered with a host is pressed; true consumes the key.

namespace SOUI {

class SAccelerator;

class IAcceleratorTarget {
public:
    virtual ~IAcceleratorTarget() = default;
    virtual bool OnAcceleratorPressed(const SAccelerator& accel) = 0;
};

}  // namespace SOUI
