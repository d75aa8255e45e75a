#pragma once
// Base of animated skins ("skinani"): frames shown one after another, each for its delay. A
// skin is shared by every window that uses it, so the frame shown belongs to the player.

#include "SSkinObjBase.h"

namespace SOUI {

class SSkinAni : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinAni, SSkinObjBase, L"skinani")
public:
    virtual int GetFrameCount() const = 0;
    // Milliseconds frame `index` shows; -1: the animation stops on it; 0 outside the frames.
    virtual int GetFrameDelay(int index) const = 0;
};

}  // namespace SOUI
