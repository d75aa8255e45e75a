#pragma once
// The foundation's view of the user interface, answered by the kit: texts go through the
// application's translator; tip boxes are the program's message box over the modal stack's top
// owner. Without an application both go to the interface that was installed before.
//
// Installs itself for its lifetime and puts the earlier interface back afterwards. Made and
// destroyed on the UI thread; Translate may be called from any thread once start-up is done,
// ShowTipBox only on the UI thread.

#include "IFoundationUi.h"

namespace SOUI {

class SKitFoundationUi : public IFoundationUi {
public:
    SKitFoundationUi();
    ~SKitFoundationUi() override;
    SKitFoundationUi(const SKitFoundationUi&) = delete;
    SKitFoundationUi& operator=(const SKitFoundationUi&) = delete;

    // SApplication::tr; the text itself while no application exists.
    std::wstring Translate(const std::wstring& text, const std::wstring& context) override;
    int ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines, const std::wstring& okText,
                   const std::wstring& cancelText) override;

private:
    IFoundationUi& m_previous;
};

}  // namespace SOUI
