#pragma once
// Tests of the offline service plug-ins: one plug-in opened from the build's program folder,
// and the services settings file written into a temporary data folder.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "OfflineServices.h"

namespace vendor_testing {

class OfflinePlugin {
public:
    explicit OfflinePlugin(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~OfflinePlugin() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    OfflinePlugin(const OfflinePlugin&) = delete;
    OfflinePlugin& operator=(const OfflinePlugin&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }
    template <class Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

}  // namespace vendor_testing
