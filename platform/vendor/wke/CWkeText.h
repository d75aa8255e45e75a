#pragma once
// Text at the engine's edge: wide (UTF-32) strings to and from UTF-8.

#include <string>

namespace wke {

// Code points that are not valid Unicode become U+FFFD.
std::string WideToUtf8(const wchar_t* text);
// Invalid bytes become U+FFFD.
std::wstring Utf8ToWide(const char* text);

}  // namespace wke
