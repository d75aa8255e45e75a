#include "SSkinObjBase.h"

#include "SAttrNames.h"

namespace SOUI {

HRESULT SSkinObjBase::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL /*bLoading*/) {
    const SStringW name = LowerName(nameIn);
    int n = 0;
    if (name == L"name") {
        m_name = value;
        return S_OK;
    }
    if (name == L"src") {
        m_src = value;
        return S_OK;
    }
    if (name == L"states") {
        if (!ParseInt(value, &n) || n < 1) return E_FAIL;
        m_states = n;
        return S_OK;
    }
    if (name == L"scale") {
        if (!ParseInt(value, &n) || n < 1) return E_FAIL;
        m_scale = n;
        return S_OK;
    }
    if (name == L"alpha") {
        if (!ParseInt(value, &n) || n < 0 || n > 255) return E_FAIL;
        m_alpha = static_cast<BYTE>(n);
        return S_OK;
    }
    return S_FALSE;
}

int SSkinObjBase::StateToIndex(DWORD dwState) const {
    int index = 0;
    if ((dwState & 0x08) != 0) {
        index = 3;
    } else if ((dwState & 0x02) != 0) {
        index = 2;
    } else if ((dwState & 0x01) != 0) {
        index = 1;
    }
    if ((dwState & 0x04) != 0 && m_states >= 8) index += 4;
    return index < m_states ? index : m_states - 1;
}

}  // namespace SOUI
