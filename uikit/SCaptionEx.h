#pragma once
// The program's caption widget ("captionex"): the kit's caption under a tag of its own, so
// control parts and the tip box can be captions too.

#include "SCaption.h"

namespace SOUI {

class SCaptionEx : public SCaption {
    SOUI_CLASS_NAME(SCaptionEx, SCaption, L"captionex")
};

}  // namespace SOUI
