/*
 * Decodes a GIF resource into frames when something first asks for them, then answers size, delay
 * and drawing from the kept vector. The other methods go through Frames(), which makes one attempt
 * per source; m_bDecodeTried records that attempt, so a failure leaves an empty skin that has no
 * size and draws nothing.
 */
#include "SSkinGif.h"

#include "SApplication.h"
#include "SAttrNames.h"
#include "SKitLog.h"
#include "SRenderTarget.h"
#include "Utf.h"

namespace SOUI {

HRESULT SSkinGif::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"src") {
        m_frames.clear();
        // Without this reset Frames() would go on returning the emptied vector and never decode
        // the new source.
        m_bDecodeTried = false;
    }
    return SSkinAni::SetAttribute(name, value, bLoading);
}

void SSkinGif::SetFrames(std::vector<SGifFrame> frames) {
    m_frames = std::move(frames);
    // Keeps Frames() from decoding "src" over the frames given here.
    m_bDecodeTried = true;
}

const std::vector<SGifFrame>& SSkinGif::Frames() const {
    if (m_bDecodeTried || m_src.IsEmpty()) return m_frames;
    // Set before the attempt, so a missing or broken resource is logged once and not at every
    // draw.
    m_bDecodeTried = true;
    SStringW type, name;
    std::string bytes;
    std::string error;
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr || !SplitResName(m_src, &type, &name) || !app->GetRawBuffer(type, name, &bytes)) {
        error = "no such resource";
    } else if (SGifDecoder::Decode(bytes, &m_frames, &error)) {
        return m_frames;
    }
    SStringW line;
    line.Format(L"gif skin [%s]: %s", m_src.c_str(), win32::DecodeUtf8(error).c_str());
    KitLog(line);
    return m_frames;
}

int SSkinGif::GetFrameDelay(int index) const {
    const std::vector<SGifFrame>& frames = Frames();
    if (index < 0 || index >= static_cast<int>(frames.size())) return 0;
    return frames[static_cast<size_t>(index)].delayMs;
}

CSize SSkinGif::GetSkinSize() const {
    const std::vector<SGifFrame>& frames = Frames();
    if (frames.empty()) return CSize();
    // The first frame's size stands for the whole animation.
    cairo_surface_t* first = frames.front().bitmap.get();
    return CSize(cairo_image_surface_get_width(first), cairo_image_surface_get_height(first));
}

void SSkinGif::DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha) const {
    const std::vector<SGifFrame>& frames = Frames();
    if (index < 0 || index >= static_cast<int>(frames.size())) return;
    // The two alphas multiply as fractions of 255: 128 and 128 give 64.
    rt.DrawBitmap(frames[static_cast<size_t>(index)].bitmap.get(), rc, CRect(), SExpandMode::Stretch,
                  static_cast<BYTE>(m_alpha * alpha / 255));
}

}  // namespace SOUI
