/*
 * Opens a shared library from the program's folder and looks up its exports, keeping the handle in
 * a unique_ptr whose deleter calls dlclose. Pointers from Symbol are valid only until Close, the
 * next Open or destruction.
 */
#include "CPluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

std::string ExecutableFolder() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return ".";
    const std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

void CPluginLibrary::DlCloser::operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
}

bool CPluginLibrary::Open(const std::string& fileName) {
    Close();
    const std::string path = ProgramFolder() + "/" + fileName;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the exports out of other libraries' symbol lookup.
    m_handle.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (m_handle) return true;
    const char* reason = dlerror();
    m_error = "dlopen " + path + ": " + (reason != nullptr ? reason : "failed");
    return false;
}

void CPluginLibrary::Close() {
    m_handle.reset();
    m_error.clear();
}

void* CPluginLibrary::Symbol(const char* name) {
    if (!m_handle) return nullptr;
    // Discards an older error, so that it is not taken for this lookup's.
    dlerror();
    void* entry = dlsym(m_handle.get(), name);
    if (entry == nullptr) m_error = std::string("dlsym ") + name + ": not exported";
    return entry;
}

std::string CPluginLibrary::ProgramFolder() {
    const std::string& folder = FolderOverride();
    return folder.empty() ? ExecutableFolder() : folder;
}

void CPluginLibrary::SetFolderForTesting(const std::string& folder) { FolderOverride() = folder; }
