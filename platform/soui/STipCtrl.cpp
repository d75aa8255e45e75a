/*
 * Stores the latest tip in three fields, resets them when cleared, and ignores relayed events.
 */
#include "STipCtrl.h"

namespace SOUI {

void STipCtrl::UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int /*scale*/) {
    m_id = id;
    m_rc = rc;
    m_text = text;
}

void STipCtrl::ClearTip() {
    m_id = TIPID();
    m_rc = CRect();
    m_text.Empty();
}

void STipCtrl::RelayEvent(const MSG* /*pMsg*/) {}

}  // namespace SOUI
