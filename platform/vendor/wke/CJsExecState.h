#pragma once
// The call of a bound native function as its exec state: the calling view and the arguments the
// page passed (numbers, texts, booleans; anything else arrives as undefined). Both the plug-in
// and the test engine hand these to native functions, and read them with the js* calls below.

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "wke.h"

// An argument: undefined, a number, a boolean or a text.
using CJsArg = std::variant<std::monostate, double, bool, std::wstring>;

struct jsExecStateRecord {
    wkeWebView view = nullptr;
    std::vector<CJsArg> args;
    // Texts handed out by jsToTempStringW/jsToStringW; they live as long as the exec state (a
    // deque: earlier texts stay where they are when more are added).
    std::deque<std::wstring> texts;
};

namespace wke {

// The argument at `index` (0-based); undefined past the last one. A value is the argument's
// index + 1, 0 being undefined.
jsValue JsArg(jsExecState es, int index);
// Numbers truncated toward zero (clamped to int), booleans 0/1, texts their leading integer
// (0 when none), undefined 0.
int JsToInt(jsExecState es, jsValue value);
// Texts as they are, numbers as a page would print them, booleans "true"/"false", undefined
// empty. Valid while the exec state lives.
const wchar_t* JsToStringW(jsExecState es, jsValue value);
wkeWebView JsGetWebView(jsExecState es);
jsValue JsUndefined();

}  // namespace wke
