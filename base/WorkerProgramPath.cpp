#include "WorkerProgramPath.h"

#include "PathParts.h"
#include "SystemInfo.h"

void WorkerProgramPath::Set(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
}

std::wstring WorkerProgramPath::Get() const {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_path.empty()) return m_path;
    }
    std::wstring exe;
    if (!GetProgramFilePath(exe)) return m_name;
    return GetDirOfPathStd(exe) + m_name;
}
