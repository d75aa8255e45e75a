#pragma once
// Base of every object a layout or a UI definition can create: windows, skins, event
// arguments. An object knows its class name (its layout tag spelled exactly as registered)
// and answers the class test for its own name and every name up its base chain, exactly.

#include <cwchar>

#include <pugixml.hpp>

#include "SString.h"
#include "WinUser.h"

namespace SOUI {

// Object kinds, the second half of a factory key.
constexpr int kObjUndef = 0;
constexpr int kObjWindow = 1;
constexpr int kObjSkin = 2;

// Declares the class name `Name` of `Class` over `Base`, with the object kind of `Base`.
#define SOUI_CLASS_NAME(Class, Base, Name) SOUI_CLASS_NAME_EX(Class, Base, Name, Base::GetClassType())

#define SOUI_CLASS_NAME_EX(Class, Base, Name, Kind)                                                 \
public:                                                                                             \
    using SoBase = Base;                                                                            \
    static LPCWSTR GetClassName() { return Name; }                                                  \
    static LPCWSTR BaseClassName() { return Base::GetClassName(); }                                 \
    static int GetClassType() { return Kind; }                                                      \
    static bool IsClassName(LPCWSTR name) {                                                         \
        return ::SOUI::SObject::SameClassName(name, Name) || Base::IsClassName(name);               \
    }                                                                                               \
    LPCWSTR GetObjectClass() const override { return Name; }                                        \
    bool IsClass(LPCWSTR name) const override { return IsClassName(name); }                         \
    int GetObjectType() const override { return Kind; }                                             \
                                                                                                    \
private:

// Owned by whoever created it (a parent window owns its children). UI thread only.
class SObject {
public:
    SObject() = default;
    virtual ~SObject() = default;
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;

    // The root of every chain: no name, passes no class test.
    static LPCWSTR GetClassName() { return L""; }
    static LPCWSTR BaseClassName() { return L""; }
    static int GetClassType() { return kObjUndef; }
    static bool IsClassName(LPCWSTR /*name*/) { return false; }

    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(LPCWSTR name) const { return IsClassName(name); }
    virtual int GetObjectType() const { return kObjUndef; }

    virtual int GetID() const { return 0; }
    virtual SStringW GetName() const { return SStringW(); }

    // S_OK applied, E_FAIL value rejected, S_FALSE attribute unknown. Names compare without
    // case. `bLoading` is TRUE while the object is created from XML.
    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE);
    // Applies the element's attributes in document order, then OnInitFinished.
    virtual BOOL InitFromXml(pugi::xml_node node);
    virtual void OnInitFinished(pugi::xml_node /*node*/) {}

    // Exact, case-sensitive comparison of class names (null never matches).
    static bool SameClassName(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && std::wcscmp(a, b) == 0; }
};

// Casts when the object passes the class test of T, else null.
template <class T>
T* sobj_cast(SObject* obj) {
    return obj != nullptr && obj->IsClass(T::GetClassName()) ? static_cast<T*>(obj) : nullptr;
}

}  // namespace SOUI
