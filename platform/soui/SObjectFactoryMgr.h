#pragma once
// The registry of object factories, keyed by (lower-case tag, kind). Owned by the
// application; registration happens on the UI thread before the first layout is built.

#include <map>
#include <memory>

#include "SObjectFactory.h"

namespace SOUI {

class SObjectFactoryMgr {
public:
    SObjectFactoryMgr() = default;
    virtual ~SObjectFactoryMgr() = default;
    SObjectFactoryMgr(const SObjectFactoryMgr&) = delete;
    SObjectFactoryMgr& operator=(const SObjectFactoryMgr&) = delete;

    // Stores a copy of `factory`. A key already present keeps its factory and gives false,
    // unless `bReplace`.
    bool RegisterFactory(const SObjectFactory& factory, bool bReplace = false);
    template <class T>
    bool RegisterWindowClass(bool bReplace = false) {
        return RegisterFactory(TplSObjectFactory<T>(), bReplace);
    }
    template <class T>
    bool RegisterSkinClass(bool bReplace = false) {
        return RegisterFactory(TplSObjectFactory<T>(), bReplace);
    }
    bool UnregisterFactory(const SObjectInfo& info);
    bool HasFactory(const SObjectInfo& info) const;

    // A new object of the tag (any case) and kind, or null when nothing is registered.
    // Per-class defaults are not applied here (see SApplication::CreateWindowByName).
    SObject* CreateObject(const SObjectInfo& info) const;
    // The registered base tag of the key, empty when unknown.
    SStringW BaseClassName(const SObjectInfo& info) const;

private:
    std::map<SObjectInfo, std::unique_ptr<SObjectFactory>> m_factories;
};

}  // namespace SOUI
