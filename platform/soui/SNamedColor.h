#pragma once
// Named colours of the UI definitions, written "#RRGGBBAA" (also "#RRGGBB", "rgb(r,g,b)",
// "rgba(r,g,b,a)"). Colours are kept as RGBA bytes packed 0xAABBGGRR.

#include <map>

#include "SObject.h"

namespace SOUI {

constexpr COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16) |
           (static_cast<COLORREF>(a) << 24);
}
constexpr COLORREF CR_INVALID = 0x00FFFFFF;

class SNamedColor {
public:
    // Every attribute of the "color" element is one colour; the number added. Bad values are
    // skipped and logged.
    int Init(pugi::xml_node colorNode);
    bool Add(const SStringW& name, const SStringW& value);
    bool Get(const SStringW& name, COLORREF* out) const;
    void RemoveAll() { m_colors.clear(); }
    int GetCount() const { return static_cast<int>(m_colors.size()); }

    static bool ParseColor(const SStringW& text, COLORREF* out);

private:
    std::map<SStringW, COLORREF> m_colors;
};

}  // namespace SOUI
