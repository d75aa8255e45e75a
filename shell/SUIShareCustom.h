#pragma once
// The output-folder questions as the program's message box ("LAYOUT:XML_TIP"), modal over the
// top owner of the modal stack. One process-wide instance; UI thread only.

#include "IUIShareCustom.h"

class SUIShareCustom : public IUIShareCustom {
public:
    static SUIShareCustom& Instance();

    // True only for the box's OK button ("更换到推荐目录").
    bool AskUseRecommendedDir(const std::wstring& folder) override;
    int AskLowSpace(const std::wstring& folder) override;
    void TellCannotWrite(const std::wstring& folder) override;

private:
    SUIShareCustom() = default;
};
