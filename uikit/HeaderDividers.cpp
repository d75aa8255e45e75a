#include "HeaderDividers.h"

#include <cwchar>

#include "SAttrNames.h"
#include "SSkinObjBase.h"

namespace SOUI {

bool ParseDecOrHex(const SStringW& text, int* out) {
    if (ParseInt(text, out)) return true;
    const std::wstring s(text.c_str());
    if (s.size() < 3 || s[0] != L'0' || (s[1] != L'x' && s[1] != L'X')) return false;
    wchar_t* end = nullptr;
    const unsigned long v = std::wcstoul(s.c_str() + 2, &end, 16);
    if (end == s.c_str() + 2 || *end != L'\0') return false;
    *out = static_cast<int>(v);
    return true;
}

HRESULT HeaderDividers::SetAttribute(const SStringW& lowerName, const SStringW& value) {
    if (lowerName == L"matchparent") return ParseDecOrHex(value, &nMatchParent) ? S_OK : E_FAIL;
    if (lowerName == L"dividerskin") {
        strDividerSkin = value;
        return S_OK;
    }
    if (lowerName == L"dividerright") {
        bDividerRight = SWindow::ParseBool(value);
        return S_OK;
    }
    return S_FALSE;
}

CRect HeaderDividers::Draw(SRenderTarget& rt, const CRect& rc, SSkinObjBase* skin, const SHDITEM& item, int count,
                           DWORD state) const {
    CRect rest = rc;
    if (skin == nullptr) return rest;
    if (item.iOrder > 0) {
        skin->DrawByState(rt, CRect(rest.left, rest.top, rest.left + 1, rest.bottom), state);
        ++rest.left;
    }
    if (item.iOrder == count - 1 && bDividerRight) {
        skin->DrawByState(rt, CRect(rest.right - 1, rest.top, rest.right, rest.bottom), state);
        --rest.right;
    }
    return rest;
}

}  // namespace SOUI
