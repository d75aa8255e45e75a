/*
 * Wraps one jsoncpp reader that is made on demand and kept between parses. Parse turns text into a
 * value tree, and the static member reads then pick texts out of that tree without the reader.
 */
#include "CJsonCppReader.h"

#include "TextConvert.h"

CJsonCppReader::CJsonCppReader() = default;

CJsonCppReader::~CJsonCppReader() { ReleaseReader(); }

bool CJsonCppReader::CreateReader() {
    // A held reader keeps the settings it was built with, so changes made through Builder() count
    // only after ReleaseReader.
    if (!m_reader) m_reader.reset(m_builder.newCharReader());
    return true;
}

bool CJsonCppReader::ReleaseReader() {
    m_reader.reset();
    return true;
}

bool CJsonCppReader::Parse(const std::string& utf8, Json::Value& root, std::string& errors) {
    CreateReader();
    // Parsing into a local keeps the caller's root intact on both failure paths.
    Json::Value parsed;
    std::string text;
    try {
        // jsoncpp throws rather than failing for some inputs (too deep nesting).
        if (!m_reader->parse(utf8.data(), utf8.data() + utf8.size(), &parsed, &text)) {
            errors = text.empty() ? std::string("malformed JSON") : text;
            return false;
        }
    } catch (const std::exception& e) {
        errors = e.what();
        return false;
    }
    root = std::move(parsed);
    errors.clear();
    return true;
}

const Json::Value* CJsonCppReader::FindMember(const Json::Value& object, const std::string& key) {
    // find() on anything but an object or null throws.
    if (!object.isObject()) return nullptr;
    return object.find(key.data(), key.data() + key.size());
}

bool CJsonCppReader::ReadWide(const Json::Value& object, const std::string& key, std::wstring& out) {
    const Json::Value* member = FindMember(object, key);
    // asString would also convert numbers and booleans, so the type check keeps those out.
    if (!member || !member->isString()) return false;
    return Utf8ToWideInto(member->asString(), out);
}
