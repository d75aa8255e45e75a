#pragma once
// The single-instance guard: an exclusive lock on a file in the per-user runtime folder. The
// lock dies with the process, so a crashed instance never blocks later starts. One per process
// (Instance), configured by start-up.

#include <string>

class CSingleExe {
public:
    static CSingleExe& Instance();

    CSingleExe() = default;
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // True for the first instance, which then holds the lock until the process ends (or
    // CloseMutex). False when another process holds it. When the lock cannot be taken at all
    // (no usable runtime folder) this process counts as the first: better two instances than
    // none.
    virtual bool Check();
    // Releases a held lock; true.
    virtual bool CloseMutex();
    // Empties the name and class, forgets the lock without releasing it, defaults again.
    virtual void Reset();
    // Releases a held lock; 1 when it was held.
    virtual int Release();

    bool IsHeld() const { return m_fd >= 0; }
    // The lock file Check uses: the runtime folder + "/" + the mutex name + ".lock".
    std::string LockPath() const;

    std::wstring mutexName;
    std::wstring windowClass;
    std::wstring windowTitle;
    bool activate = true;
    int findTimeoutMs = 120000;

private:
    int m_fd = -1;
};

// Moves `title` into the guard's window title.
void SetSingleInstanceTitle(std::wstring title);
