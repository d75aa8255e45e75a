#pragma once
// posix_spawn's attribute and file-action objects, destroyed with the scope that made them,
// for every place that starts a child.

#include <spawn.h>

namespace win32 {

template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
public:
    SpawnObject() : m_ok(Init(&m_value) == 0) {}
    ~SpawnObject() {
        if (m_ok) Destroy(&m_value);
    }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    bool ok() const { return m_ok; }
    T* get() { return &m_value; }

private:
    T m_value;
    bool m_ok;
};

using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;
using SpawnFileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;

// A child gets the standard descriptors and nothing else: whatever else is open here (a library
// may open files without close-on-exec) is closed in the child before it runs.
inline bool KeepOnlyStandardDescriptors(SpawnFileActions& actions) {
    return actions.ok() && posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) == 0;
}

}  // namespace win32
