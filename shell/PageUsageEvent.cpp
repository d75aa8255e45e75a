/*
 * Holds the process's single usage-event sink, forwards events to it, and builds the event for one
 * finished file.
 */
#include "PageUsageEvent.h"

#include "TextConvert.h"
#include "WideFormat.h"

namespace {

// The function-local static exists from the first call on, whether the setter or the sender comes
// first.
PageUsageEventSink& Sink() {
    static PageUsageEventSink sink;
    return sink;
}

}  // namespace

void SetPageUsageEventSink(PageUsageEventSink sink) { Sink() = std::move(sink); }

void SendPageUsageEvent(const PageUsageEvent& event) {
    if (Sink()) Sink()(event);
}

PageUsageEvent FileResultUsageEvent(const std::string& functionModule, const std::string& exportFormat,
                                    const std::string& material, bool succeeded, int errorCode,
                                    const std::wstring& errorText) {
    PageUsageEvent event{"MainWnd", "<开始转换>按钮", "click", {}};
    // Code and text are formatted wide and converted to UTF-8 together: code 5 with text "abc"
    // gives "5 abc".
    event.extData = {
        {"function_module", functionModule},
        {"export_format", exportFormat},
        {"material_phonology", material},
        {"result", succeeded ? "1" : "0"},
        {"cause", succeeded ? std::string() : ToUtf8(win32::FormatW(L"%d %s", errorCode, errorText))},
    };
    return event;
}
