/*
 * Holds the statistics context in a function-local static, built on first use; a reset assigns
 * into that same map, so references already handed out stay valid.
 */
#include "StatisticsContext.h"

namespace {

std::map<std::wstring, std::wstring> Defaults() {
    return {{L"function_module", L"other"}, {L"trigger_position", L"title"}};
}

}  // namespace

std::map<std::wstring, std::wstring>& StatisticsContext::Instance() {
    static std::map<std::wstring, std::wstring> context = Defaults();
    return context;
}

void StatisticsContext::ResetForTesting() { Instance() = Defaults(); }
