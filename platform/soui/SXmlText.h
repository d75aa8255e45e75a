#pragma once
// Text between pugixml (UTF-8) and the kit (wide).

#include <string>

#include <pugixml.hpp>

#include "SString.h"
#include "Utf.h"

namespace SOUI {

inline SStringW XmlToWide(const char* text) { return SStringW(win32::DecodeUtf8(text != nullptr ? text : "")); }
inline std::string WideToXml(const SStringW& text) { return win32::EncodeUtf8(text.str()); }
inline SStringW XmlAttr(pugi::xml_node node, const char* name) { return XmlToWide(node.attribute(name).value()); }

}  // namespace SOUI
