#include "SRecordingClipboard.h"

namespace SOUI {

bool SRecordingClipboard::SetText(const SStringW& text) {
    m_copies.push_back(text);
    return true;
}

}  // namespace SOUI
