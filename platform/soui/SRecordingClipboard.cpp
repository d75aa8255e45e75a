/*
 * Appends copied texts to a list; reading gives the newest, or false with the output untouched.
 */
#include "SRecordingClipboard.h"

namespace SOUI {

bool SRecordingClipboard::SetText(const SStringW& text) {
    m_copies.push_back(text);
    return true;
}

bool SRecordingClipboard::GetText(SStringW* text) {
    if (m_copies.empty()) return false;
    *text = m_copies.back();
    return true;
}

}  // namespace SOUI
