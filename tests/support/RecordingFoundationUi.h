#pragma once
// A foundation UI for tests: translations are marked so a test sees which texts went through
// the translator and with which context, and tip boxes are recorded instead of shown.
// Installed for the lifetime of the object.

#include <string>
#include <vector>

#include "IFoundationUi.h"

namespace testing_support {

class RecordingFoundationUi : public IFoundationUi {
public:
    struct TipBox {
        std::wstring title;
        std::vector<std::wstring> lines;
        std::wstring okText, cancelText;
    };

    RecordingFoundationUi() { SetFoundationUi(this); }
    ~RecordingFoundationUi() override { SetFoundationUi(nullptr); }
    RecordingFoundationUi(const RecordingFoundationUi&) = delete;
    RecordingFoundationUi& operator=(const RecordingFoundationUi&) = delete;

    // "tr(<context>):<text>", so a test can tell translated texts from texts used as written.
    static std::wstring Marked(const std::wstring& text, const std::wstring& context) {
        return L"tr(" + context + L"):" + text;
    }
    std::wstring Translate(const std::wstring& text, const std::wstring& context) override {
        return Marked(text, context);
    }
    int ShowTipBox(const std::wstring& title, const std::vector<std::wstring>& lines, const std::wstring& okText,
                   const std::wstring& cancelText) override {
        tipBoxes.push_back({title, lines, okText, cancelText});
        return 1;
    }

    std::vector<TipBox> tipBoxes;
};

}  // namespace testing_support
