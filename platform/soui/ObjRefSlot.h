#pragma once
// Pointing a holder's slot at another reference-counted object: the new one is taken before the
// old one is let go, so that putting the same object in again never ends it on the way.

namespace SOUI {

template <class T>
void AssignObjRef(T*& slot, T* value) {
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

}  // namespace SOUI
