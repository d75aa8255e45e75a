#pragma once
// The usage event a feature page sends for every finished file, and the one place it leaves the
// shell: a sink the statistics sender installs at start-up. Without a sink nothing is sent.
// UI thread; the sink must only queue (the worker that reported the file waits meanwhile).

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Extra data in the order it is sent.
using UsageExtData = std::vector<std::pair<std::string, std::string>>;

struct PageUsageEvent {
    std::string window;
    std::string button;
    std::string type;
    UsageExtData extData;
};

using PageUsageEventSink = std::function<void(const PageUsageEvent&)>;

// Installs the sender (an empty sink stops sending).
void SetPageUsageEventSink(PageUsageEventSink sink);
// Hands the event to the sink, if any.
void SendPageUsageEvent(const PageUsageEvent& event);

// "MainWnd", "<开始转换>按钮", "click" and the extra data "function_module", "export_format",
// "material_phonology", "result" ("1" or "0") and "cause" (empty on success, else "%d %s" of
// the item's error code and text).
PageUsageEvent FileResultUsageEvent(const std::string& functionModule, const std::string& exportFormat,
                                    const std::string& material, bool succeeded, int errorCode,
                                    const std::wstring& errorText);
