/*
 * Puts a kit-backed interface in place of the foundation's current one and restores that on
 * destruction. Both calls check for an application object first, so the interface can be installed
 * before the kit exists.
 */
#include "SKitFoundationUi.h"

#include "SApplication.h"
#include "SDlgTipChina.h"

namespace SOUI {

// The earlier interface is bound before the switch; afterwards FoundationUi() would give this
// object itself.
SKitFoundationUi::SKitFoundationUi() : m_previous(FoundationUi()) { SetFoundationUi(this); }

SKitFoundationUi::~SKitFoundationUi() { SetFoundationUi(&m_previous); }

std::wstring SKitFoundationUi::Translate(const std::wstring& text, const std::wstring& context) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return text;
    return app->tr(SStringW(text), SStringW(context)).str();
}

int SKitFoundationUi::ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines,
                                 const std::wstring& okText, const std::wstring& cancelText) {
    // Before the kit exists there is no window to show: the earlier interface answers.
    if (SApplication::getSingletonPtr() == nullptr) return m_previous.ShowTipBox(title, lines, okText, cancelText);
    SDlgTipChina box{SStringW(title), SStringW(okText), SStringW(cancelText)};
    for (const std::wstring& line : lines) box.AddText(SStringW(line));
    return static_cast<int>(box.DoModal());
}

}  // namespace SOUI
