#pragma once
// An animated GIF skin ("gif"): "src" names the GIF resource, decoded on first use.
// DrawByIndex draws frame `index` stretched into the rectangle. UI thread only.

#include <vector>

#include "SGifDecoder.h"
#include "SSkinAni.h"

namespace SOUI {

class SSkinGif : public SSkinAni {
    SOUI_CLASS_NAME(SSkinGif, SSkinAni, L"gif")
public:
    // "src" drops the decoded frames; the rest as for every skin.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    int GetFrameCount() const override { return static_cast<int>(Frames().size()); }
    int GetFrameDelay(int index) const override;
    CSize GetSkinSize() const override;
    void DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha = 0xFF) const override;
    // Replaces the frames (tests, pictures decoded elsewhere).
    void SetFrames(std::vector<SGifFrame> frames);

private:
    const std::vector<SGifFrame>& Frames() const;

    mutable std::vector<SGifFrame> m_frames;
    mutable bool m_bDecodeTried = false;
};

}  // namespace SOUI
