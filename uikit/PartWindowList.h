#pragma once
// The control-part windows registered with a host, in registration order, and the fan-out of
// the host's messages to them. Parts are borrowed (they are the host's child widgets) and kept
// by handle, so a part destroyed while registered is skipped instead of reached through a
// dangling pointer. UI thread only.

#include <vector>

#include "SWindow.h"

namespace SOUI {

class PartWindowList {
public:
    // Appends `part`; no duplicate check (a part registered twice hears every message twice).
    void Add(SWindow* part);
    // Removes the first occurrence and keeps the order of the rest; absent windows are ignored.
    void Remove(const SWindow* part);
    bool Contains(const SWindow* part) const;
    int GetCount() const { return static_cast<int>(m_parts.size()); }

    // Sends the message to each living part in order and stops at the first that handles it.
    // True when one did. A part removed while the fan-out runs hears nothing more.
    bool FanOut(UINT msg, WPARAM wParam, LPARAM lParam) const;
    // The same for a host's message map: when a part handled it, the host answers 0 (a
    // part's own answer never reaches the sender).
    bool FanOut(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) const;

private:
    std::vector<SWND> m_parts;
};

}  // namespace SOUI
