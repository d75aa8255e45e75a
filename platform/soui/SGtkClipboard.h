#pragma once
// The display's clipboard (the CLIPBOARD selection) through GTK. Needs an open display; UI
// thread only. Reading text another client owns waits for its answer (GTK's selection
// timeout bounds the wait); GTK serves text this process owns without a round trip.

#include "IClipboard.h"

namespace SOUI {

class SGtkClipboard : public IClipboard {
public:
    bool SetText(const SStringW& text) override;
    bool GetText(SStringW* text) override;
};

}  // namespace SOUI
