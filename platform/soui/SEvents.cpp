/*
 * Copies the sender's id and name; a null sender leaves defaults.
 */
#include "SEvents.h"

namespace SOUI {

EventArgs::EventArgs(SObject* pSender) : sender(pSender) {
    if (pSender == nullptr) return;
    idFrom = pSender->GetID();
    nameFrom = pSender->GetName();
}

}  // namespace SOUI
