/*
 * Makes a message-transparent spacer of zero size whose weight claims leftover space.
 */
#include "SStretch.h"

namespace SOUI {

SStretch::SStretch() {
    m_layoutParam.weight = 1.0f;
    m_layoutParam.width = SLayoutSize(0.0f, SLayoutSize::px);
    m_layoutParam.height = SLayoutSize(0.0f, SLayoutSize::px);
    m_bMsgTransparent = true;
}

}  // namespace SOUI
