#include "SKitFoundationUi.h"

#include "SApplication.h"

namespace SOUI {

SKitFoundationUi::SKitFoundationUi() : m_previous(FoundationUi()) { SetFoundationUi(this); }

SKitFoundationUi::~SKitFoundationUi() { SetFoundationUi(&m_previous); }

std::wstring SKitFoundationUi::Translate(const std::wstring& text, const std::wstring& context) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (app == nullptr) return text;
    return app->tr(SStringW(text), SStringW(context)).str();
}

int SKitFoundationUi::ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines,
                                 const std::wstring& okText, const std::wstring& cancelText) {
    return m_previous.ShowTipBox(title, lines, okText, cancelText);
}

}  // namespace SOUI
