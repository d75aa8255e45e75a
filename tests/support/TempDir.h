#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it on destruction.

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder as a wide path, with or without a trailing '/'.
    std::wstring Wide(bool trailingSlash = false) const;
    // Writes `bytes` to path()/relative, creating folders on the way.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;
    static std::string ReadFile(const std::filesystem::path& file);

private:
    std::filesystem::path m_path;
};

// Points XDG_DATA_HOME (and HOME) at a temporary folder for the lifetime of the object.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_oldData, m_oldHome;
    bool m_hadData = false, m_hadHome = false;
};

}  // namespace testing_support
