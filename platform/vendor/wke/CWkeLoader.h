#pragma once
// Loads the web engine plug-in and fills its function table. A missing library or a missing
// function leaves the table empty and says why; nothing is called before every function was
// found. The table is valid while the loader lives; the library itself stays mapped for the
// process's life (its GLib types and threads cannot be taken back). UI thread.

#include <memory>
#include <string>

#include "wke.h"

class CWkeLoader {
public:
    CWkeLoader() = default;
    ~CWkeLoader();
    CWkeLoader(const CWkeLoader&) = delete;
    CWkeLoader& operator=(const CWkeLoader&) = delete;

    // Opens `path` and resolves every function of the table. False with ErrorText() naming the
    // failing call; a previous library is released first.
    [[nodiscard]] bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_library != nullptr; }
    const wkeFunctionTable& Table() const { return m_table; }
    const std::string& ErrorText() const { return m_error; }

    // "node.so" in the program's folder (the folder of the running executable).
    static std::string DefaultPath();

private:
    struct DlCloser {
        void operator()(void* handle) const;
    };
    using ScopedDl = std::unique_ptr<void, DlCloser>;

    ScopedDl m_library;
    wkeFunctionTable m_table;
    std::string m_error;
};
