/*
 * Collects an event's texts by key and writes them with its parameters as JSON; the setters return
 * the object for chaining, and setting a text again replaces it.
 */
#include "CCodeData.h"

#include <utility>

CCodeData& CCodeData::SetWindow(std::wstring window) {
    stringValues[L"window"] = std::move(window);
    return *this;
}

CCodeData& CCodeData::SetButton(std::wstring button) {
    stringValues[L"button"] = std::move(button);
    return *this;
}

CCodeData& CCodeData::SetType(std::wstring type) {
    stringValues[L"type"] = std::move(type);
    return *this;
}

std::string CCodeData::ToJson() {
    // Assigned anew on each call, so parameters added since an earlier ToJson are included.
    childObjects[L"ext_data"] = ext_data;
    Json::Value root = BuildValue();
    // An event without parameters still carries "ext_data" as an object, never null.
    if (root["ext_data"].isNull()) root["ext_data"] = Json::Value(Json::objectValue);
    return WriteCompact(root);
}
