#pragma once
// Object factories: one per registered class, keyed by (lower-case tag, kind). A factory makes
// new instances, reports its key and its base tag, and copies itself for the manager.

#include <memory>

#include "SObject.h"

namespace SOUI {

// The key of a factory: the tag (lower-cased when built) and the kind.
struct SObjectInfo {
    SObjectInfo() = default;
    SObjectInfo(const SStringW& tag, int kind) : name(tag), type(kind) { name.MakeLower(); }
    bool IsValid() const { return !name.IsEmpty() && type != kObjUndef; }
    friend bool operator<(const SObjectInfo& a, const SObjectInfo& b) {
        return a.type != b.type ? a.type < b.type : a.name < b.name;
    }
    friend bool operator==(const SObjectInfo& a, const SObjectInfo& b) { return a.type == b.type && a.name == b.name; }

    SStringW name;
    int type = kObjUndef;
};

// Stateless; copied into the manager, which owns the copy.
class SObjectFactory {
public:
    virtual ~SObjectFactory() = default;
    virtual SObject* NewObject() const = 0;
    virtual SObjectInfo GetObjectInfo() const = 0;
    // The tag whose per-class defaults this class inherits ("" for the root of a chain).
    virtual SStringW BaseClassName() const = 0;
    virtual std::unique_ptr<SObjectFactory> Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public SObjectFactory {
public:
    SObject* NewObject() const override { return new T; }
    SObjectInfo GetObjectInfo() const override { return SObjectInfo(T::GetClassName(), T::GetClassType()); }
    SStringW BaseClassName() const override { return SStringW(T::BaseClassName()); }
    std::unique_ptr<SObjectFactory> Clone() const override { return std::make_unique<TplSObjectFactory<T>>(); }
};

}  // namespace SOUI
