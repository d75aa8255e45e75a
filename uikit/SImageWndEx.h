#pragma once
// An image ("imgex") that can show a picture loaded from a URL or a "file:///" path in the
// background: its skin stays visible as a placeholder until the picture arrives, optionally
// cropped to a circle. Owned by its parent window; UI thread only. Its own single-worker pool
// runs the loads in the order they were started; destroying the widget cancels them and waits.

#include <memory>

#include "CASyncBitmap.h"
#include "CLoadFile.h"
#include "CTaskPool.h"
#include "SImageWnd.h"

namespace SOUI {

class SImageWndEx : public SImageWnd {
    SOUI_CLASS_NAME(SImageWndEx, SImageWnd, L"imgex")
public:
    SImageWndEx();
    ~SImageWndEx() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Starts loading `url` (which becomes the widget's url); an empty url shows the skin only.
    void StartLoad(const SStringW& url);
    // Widget message CLoadFile::kMsgPictureLoaded repaints the widget.
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    SStringW GetUrl() const { return m_strUrl; }
    const std::shared_ptr<CASyncBitmap>& GetAsyncBitmap() const { return m_asyncBitmap; }
    // 0 none ... 3 high.
    int GetFilterLevel() const { return m_nFilter; }
    bool IsCircle() const { return m_nShapeNone == 0; }
    const CLoadFile::Limits& GetLimits() const { return m_limits; }

    // The skin's rectangle in `rc` when it keeps its aspect ratio: scaled down to fit when it
    // is wider or taller than `rc`, else at its own size; centred either way.
    static CRect FitSkinRect(const CRect& rc, const CSize& skin);

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnScaleChanged(int scale) override;

private:
    void DrawSkin(SRenderTarget& rt, const CRect& rc);

    bool m_bKeepSkinRatio = false;
    bool m_bWndShapeChange = false;
    std::shared_ptr<CASyncBitmap> m_asyncBitmap;
    std::unique_ptr<CTaskPool> m_taskPool;
    SStringW m_strUrl;
    int m_nShapeNone = 1;
    bool m_bLoadOnChange = false;
    CLoadFile::Limits m_limits;
    int m_nFilter = 0;
    int m_nTile = 0;  // 0 stretch, 1 no stretching, 2 tile
};

}  // namespace SOUI
