#pragma once
// The clipboard of runs without a display: it keeps what was copied, in order, so tests can
// read it. UI thread only.

#include <vector>

#include "IClipboard.h"

namespace SOUI {

class SRecordingClipboard : public IClipboard {
public:
    bool SetText(const SStringW& text) override;
    bool GetText(SStringW* text) override;

    // The current content (empty before the first copy).
    SStringW GetText() const { return m_copies.empty() ? SStringW() : m_copies.back(); }
    const std::vector<SStringW>& GetCopies() const { return m_copies; }

private:
    std::vector<SStringW> m_copies;
};

}  // namespace SOUI
