#include "CWkeLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

void CWkeLoader::DlCloser::operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
}

CWkeLoader::~CWkeLoader() { Unload(); }

void CWkeLoader::Unload() {
    m_table = wkeFunctionTable{};
    m_library.reset();
}

bool CWkeLoader::Load(const std::string& path) {
    Unload();
    m_error.clear();
    // Never unmapped: the engine registers GLib types and starts threads that outlive a close.
    ScopedDl library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!library) {
        const char* reason = dlerror();
        m_error = "dlopen " + path + ": " + (reason != nullptr ? reason : "failed");
        return false;
    }
    wkeFunctionTable table;
#define PELLORA_WKE_RESOLVE(ret, name, params)                                        \
    dlerror();                                                                        \
    table.name = reinterpret_cast<ret(*) params>(dlsym(library.get(), #name));        \
    if (table.name == nullptr) {                                                      \
        m_error = "dlsym " #name ": " + path;                                         \
        return false;                                                                 \
    }
    PELLORA_WKE_FUNCTIONS(PELLORA_WKE_RESOLVE)
#undef PELLORA_WKE_RESOLVE
    m_table = table;
    m_library = std::move(library);
    return true;
}

std::string CWkeLoader::DefaultPath() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "node.so";
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "node.so";
}
