#pragma once
// A button drawn only by its skin ("imgbtn").

#include "SButton.h"

namespace SOUI {

class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
};

}  // namespace SOUI
