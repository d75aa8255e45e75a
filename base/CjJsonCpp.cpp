/*
 * Turns four maps of wide texts and nested builders into one jsoncpp value and writes it as a
 * single line. BuildValue makes the tree, calling itself for children, WriteCompact turns it into
 * UTF-8, and ToJsonW widens that text.
 */
#include "CjJsonCpp.h"

#include <json/writer.h>

#include <memory>
#include <sstream>

#include "TextConvert.h"

namespace {

std::string Utf8Of(const std::wstring& text) {
    std::string out;
    WideToUtf8Into(text, out);
    return out;
}

}  // namespace

std::string CjJsonCpp::ToJson() { return WriteCompact(BuildValue()); }

std::string CjJsonCpp::WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::ostringstream stream;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(value, &stream);
    return stream.str();
}

std::wstring CjJsonCpp::ToJsonW() {
    std::wstring out;
    Utf8ToWideInto(ToJson(), out);
    return out;
}

Json::Value CjJsonCpp::BuildValue() const {
    Json::Value root;
    for (const auto& [key, text] : stringValues) root[Utf8Of(key)] = Utf8Of(text);
    // Arrays are built apart and then assigned, so a key that an earlier pass already used is
    // replaced instead of making jsoncpp throw on an append to a string.
    for (const auto& [key, texts] : stringArrays) {
        // An empty array is skipped before the assignment, so a string value under the same key
        // stays. With "a" as the text "1" and the array "x", "y", the array wins.
        if (texts.empty()) continue;
        Json::Value array(Json::arrayValue);
        for (const auto& text : texts) array.append(Utf8Of(text));
        root[Utf8Of(key)] = std::move(array);
    }
    // A child with nothing in it becomes a null member, not an empty object.
    for (const auto& [key, child] : childObjects) root[Utf8Of(key)] = child.BuildValue();
    for (const auto& [key, children] : objectArrays) {
        if (children.empty()) continue;
        Json::Value array(Json::arrayValue);
        for (const auto& child : children) array.append(child.BuildValue());
        root[Utf8Of(key)] = std::move(array);
    }
    return root;
}
