#pragma once
// A reference-counted object of the kit: adapters, observers and locators are shared between a
// list view and whoever made them, and go away when the last holder lets go.

namespace SOUI {

class IObjRef {
public:
    virtual ~IObjRef() = default;
    // The new count.
    virtual long AddRef() = 0;
    // The new count; at zero the object ends itself through OnFinalRelease.
    virtual long Release() = 0;
    virtual void OnFinalRelease() = 0;
};

}  // namespace SOUI
