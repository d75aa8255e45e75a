#include "CJsExecState.h"

#include <climits>
#include <cmath>
#include <cwchar>

namespace wke {

namespace {

const CJsArg* ArgOf(jsExecState es, jsValue value) {
    if (es == nullptr || value <= 0 || value > static_cast<jsValue>(es->args.size())) return nullptr;
    return &es->args[static_cast<size_t>(value - 1)];
}

int ClampToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

std::wstring NumberText(double d) {
    if (std::isnan(d)) return L"NaN";
    if (std::isinf(d)) return d > 0 ? L"Infinity" : L"-Infinity";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_wstring(static_cast<long long>(d));
    // The shortest text that reads back as the same number, as a page prints it.
    wchar_t buf[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::swprintf(buf, 64, L"%.*g", precision, d);
        if (std::wcstod(buf, nullptr) == d) break;
    }
    return buf;
}

}  // namespace

jsValue JsArg(jsExecState es, int index) {
    if (es == nullptr || index < 0 || static_cast<size_t>(index) >= es->args.size()) return JsUndefined();
    return static_cast<jsValue>(index) + 1;
}

int JsToInt(jsExecState es, jsValue value) {
    const CJsArg* arg = ArgOf(es, value);
    if (arg == nullptr) return 0;
    if (const auto* d = std::get_if<double>(arg)) return ClampToInt(*d);
    if (const auto* b = std::get_if<bool>(arg)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::wstring>(arg)) return ClampToInt(std::wcstod(s->c_str(), nullptr));
    return 0;
}

const wchar_t* JsToStringW(jsExecState es, jsValue value) {
    if (es == nullptr) return L"";
    const CJsArg* arg = ArgOf(es, value);
    std::wstring text;
    if (arg == nullptr) {
        text.clear();
    } else if (const auto* d = std::get_if<double>(arg)) {
        text = NumberText(*d);
    } else if (const auto* b = std::get_if<bool>(arg)) {
        text = *b ? L"true" : L"false";
    } else if (const auto* s = std::get_if<std::wstring>(arg)) {
        text = *s;
    }
    es->texts.push_back(std::move(text));
    return es->texts.back().c_str();
}

wkeWebView JsGetWebView(jsExecState es) { return es != nullptr ? es->view : nullptr; }

jsValue JsUndefined() { return 0; }

}  // namespace wke
