/*
 * Creates uniquely named folders for tests, and lets ScopedDataHome point the data and home
 * variables into such a folder until it is destroyed.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Utf.h"

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pellora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::wstring TempDir::Wide(bool trailingSlash) const {
    std::wstring w = win32::DecodeUtf8(m_path.string());
    if (trailingSlash) w += L'/';
    return w;
}

std::filesystem::path TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = m_path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return file;
}

// A file that cannot be opened reads as an empty string.
std::string TempDir::ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedDataHome::ScopedDataHome() {
    if (const char* v = std::getenv("XDG_DATA_HOME")) {
        m_hadData = true;
        m_oldData = v;
    }
    if (const char* v = std::getenv("HOME")) {
        m_hadHome = true;
        m_oldHome = v;
    }
    // The old values are already copied, since setenv may invalidate what getenv returned.
    setenv("XDG_DATA_HOME", (m_dir.path() / "data").c_str(), 1);
    setenv("HOME", (m_dir.path() / "home").c_str(), 1);
    std::filesystem::create_directories(m_dir.path() / "data");
    std::filesystem::create_directories(m_dir.path() / "home");
}

ScopedDataHome::~ScopedDataHome() {
    // This runs before m_dir is destroyed, so the variables leave the folder before it is removed.
    if (m_hadData) setenv("XDG_DATA_HOME", m_oldData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (m_hadHome) setenv("HOME", m_oldHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace testing_support
