#pragma once
// One row of the PDF compression list: a source PDF, its state over a compression and the size
// of its result.
// Held by std::shared_ptr between the list, its mission and an in-flight 1045 (see ConvertItem).

#include <string>

#include "ConvertItem.h"

class CPDFCompressItem : public ConvertItem {
public:
    explicit CPDFCompressItem(const std::wstring& path);

    // Also puts back the empty result text.
    void ResetQueued() override;

    // "--" until a compression succeeds, then the output's size as the list shows it. Written
    // under itemMutex.
    std::wstring resultText = kNoResultText;

    static constexpr const wchar_t* kNoResultText = L"--";
};
