#pragma once
// The questions the output-folder check asks the user. Implemented by SUIShareCustom over the
// program's message box; tests answer them by scripting that box.

#include <string>

class IUIShareCustom {
public:
    // The output folder cannot be written; true = use `folder` instead.
    virtual bool AskUseRecommendedDir(const std::wstring& folder) = 0;
    // The output volume is short of space. With a proposed folder: 1 use it, 0 keep the given
    // folder, -1 abandon. With empty text: 0 keep the given folder, anything else abandon.
    virtual int AskLowSpace(const std::wstring& folder) = 0;
    // The output folder cannot be written and nothing can replace it: the start is refused.
    virtual void TellCannotWrite(const std::wstring& folder) = 0;

protected:
    ~IUIShareCustom() = default;
};
