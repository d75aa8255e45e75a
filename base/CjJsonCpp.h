#pragma once
// Builder of one JSON object from wide keys and texts, written as compact UTF-8 through jsoncpp.
// Value type: copies are deep. Safe on any thread as long as one object has one user.

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

class CjJsonCpp {
public:
    CjJsonCpp() = default;
    CjJsonCpp(const CjJsonCpp&) = default;
    CjJsonCpp& operator=(const CjJsonCpp&) = default;
    // Virtual although subclasses are destroyed through their own type: deleting one through a
    // base pointer must not leak the subclass's members.
    virtual ~CjJsonCpp() = default;

    // The object as compact UTF-8 JSON: no white space, raw UTF-8 for non-ASCII text, members in
    // jsoncpp's order (ascending bytes of the UTF-8 key). All maps empty gives "null".
    virtual std::string ToJson();
    // ToJson converted to wide text; empty when the conversion fails.
    std::wstring ToJsonW();
    // String values, then string arrays, child objects and object arrays, each map in key order;
    // a later kind replaces a member of the same key. Empty arrays add no member.
    Json::Value BuildValue() const;

    // `value` written as ToJson writes the object.
    static std::string WriteCompact(const Json::Value& value);

    std::map<std::wstring, CjJsonCpp> childObjects;
    std::map<std::wstring, std::wstring> stringValues;
    std::map<std::wstring, std::vector<std::wstring>> stringArrays;
    std::map<std::wstring, std::vector<CjJsonCpp>> objectArrays;
};
