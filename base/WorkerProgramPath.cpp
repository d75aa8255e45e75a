/*
 * Get decides afresh at each call: the override, the executable's folder plus the name, or the
 * bare name.
 */
#include "WorkerProgramPath.h"

#include "ExecutableFolder.h"
#include "Utf.h"

void WorkerProgramPath::Set(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
}

std::wstring WorkerProgramPath::Get() const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied while locked, so a concurrent Set cannot change it midway.
        if (!m_path.empty()) return m_path;
    }
    const std::string folder = win32::ExecutableFolder();
    if (folder.empty()) return m_name;
    return win32::PathFromNative(folder) + m_name;
}
