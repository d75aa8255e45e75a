#pragma once
// A source of resources named "TYPE:name": the bytes embedded at build time, or a folder in
// tests. Types compare without case; names as the provider stores them (embedded and folder
// providers compare without case too).

#include <memory>
#include <string>
#include <vector>

#include "SString.h"
#include "WinUser.h"

namespace SOUI {

class IResProvider {
public:
    virtual ~IResProvider() = default;
    virtual bool HasResource(const SStringW& type, const SStringW& name) const = 0;
    // The bytes of the resource; false (out untouched) when there is none.
    virtual bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const = 0;
};

// Splits "TYPE:name" at its one colon; false unless there are exactly two pieces.
bool SplitResName(const SStringW& resName, SStringW* type, SStringW* name);

}  // namespace SOUI
