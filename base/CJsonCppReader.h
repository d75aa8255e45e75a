#pragma once
// Parser of JSON replies: a jsoncpp reader with default settings, and safe member reads.
// Malformed input is a false result with jsoncpp's text; no jsoncpp exception leaves here.
// One object belongs to one user at a time.

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>

class CJsonCppReader {
public:
    CJsonCppReader();
    virtual ~CJsonCppReader();
    CJsonCppReader(const CJsonCppReader&) = delete;
    CJsonCppReader& operator=(const CJsonCppReader&) = delete;

    // Makes the reader from the builder when none is held; true.
    virtual bool CreateReader();
    // Deletes the reader and forgets it; true. The next Parse makes a new one.
    virtual bool ReleaseReader();

    // Parses all of `utf8` into `root`. False with `errors` set (and `root` untouched) when the
    // text is not JSON, including nesting deeper than jsoncpp's limit.
    bool Parse(const std::string& utf8, Json::Value& root, std::string& errors);

    // The member `key` of `object`; null when `object` is not an object or lacks the member.
    static const Json::Value* FindMember(const Json::Value& object, const std::string& key);
    // The string member `key` as wide text; false (out untouched) when it is missing or no string.
    static bool ReadWide(const Json::Value& object, const std::string& key, std::wstring& out);

    Json::CharReaderBuilder& Builder() { return m_builder; }

private:
    Json::CharReaderBuilder m_builder;
    std::unique_ptr<Json::CharReader> m_reader;
};
