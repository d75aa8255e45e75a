/*
 * Passes the splash its settings through environment variables and reads back what was recorded in
 * files of the private folder.
 */
#include "RecordingSplash.h"

#include <cstdlib>
#include <fstream>

#include "Utf.h"

namespace testing_support {

RecordingSplash::RecordingSplash(const std::string& mode)
    : m_runtime("XDG_RUNTIME_DIR", m_dir.path().string()),
      m_record("PELLORA_SPLASH_RECORD", (m_dir.path() / "record").string()),
      m_mode("PELLORA_SPLASH_MODE", mode) {}

std::wstring RecordingSplash::Program() { return win32::DecodeUtf8(PELLORA_RECORDING_SPLASH); }

std::string RecordingSplash::Received() const { return TempDir::ReadFile(m_dir.path() / "record"); }

pid_t RecordingSplash::Pid() const {
    std::ifstream in(m_dir.path() / "record.pid");
    // Stays 0 when the file is missing or empty, because the extraction then fails.
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

}  // namespace testing_support
