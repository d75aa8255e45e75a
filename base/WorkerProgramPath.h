#pragma once
// Which worker program (programs/) a driver starts: the one named so in the running executable's
// folder, unless a path was set process-wide (tests). Any thread.

#include <mutex>
#include <new>
#include <string>

class WorkerProgramPath {
public:
    explicit WorkerProgramPath(const wchar_t* name) : m_name(name) {}

    // A non-empty path replaces the program; an empty one restores it.
    void Set(const std::wstring& path);
    std::wstring Get() const;
    // In a forked child, where the lock may be held by a thread of the parent that is gone.
    void RestartInChild() { new (&m_mutex) std::mutex; }

private:
    const wchar_t* const m_name;
    mutable std::mutex m_mutex;
    std::wstring m_path;
};
