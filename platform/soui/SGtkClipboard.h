#pragma once
// The display's clipboard (the CLIPBOARD selection) through GTK. Needs an open display; UI
// thread only. Nothing here waits for another client: reading back is not offered.

#include "IClipboard.h"

namespace SOUI {

class SGtkClipboard : public IClipboard {
public:
    bool SetText(const SStringW& text) override;
};

}  // namespace SOUI
