#pragma once
// What the program's two headers ("ctrlheader", "header2") share around their own fitting
// rule: the divider attributes and drawing, and a refit on every size change while
// "matchParent" is 1. The class names and class tests stay those of the two headers.

#include "HeaderDividers.h"

namespace SOUI {

class SFittingHeaderCtrl : public SHeaderCtrl {
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Shares the header's width among its columns by the header's own rule.
    virtual void FitColumnsToWidth() = 0;

protected:
    bool IsMatchParent() const { return m_dividers.nMatchParent == 1; }
    // Dividers at the column's edges, the background between them; the label keeps the
    // column's own text inset, so it lines up with the list's cells.
    void DrawItem(SRenderTarget& rt, const CRect& rc, const SHDITEM& item, DWORD state) override;
    void OnRelayout(const CRect& rcWnd) override;

private:
    HeaderDividers m_dividers;
};

}  // namespace SOUI
