#pragma once
// The surroundings for a test that lets SplashPipe start the recording splash: a private
// runtime folder (XDG_RUNTIME_DIR, where the pipe's socket lives), the record file and the
// splash's mode, all for the lifetime of the object. Use:
//   testing_support::RecordingSplash splash;             // or RecordingSplash("stay")
//   SplashPipe::ResetInstanceForTest(RecordingSplash::Program());
//   SplashPipe::Instance().Launch(); ... SplashPipe::Instance().End();
//   EXPECT_EQ(splash.Received(), "state:...\n...exit:\n");
//   SplashPipe::ResetInstanceForTest();                   // before the object goes
// Modes: see tests/support/recording_splash/main.cpp ("", "silent", "extra", "late", "stay", "quit").

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"

namespace testing_support {

class RecordingSplash {
public:
    explicit RecordingSplash(const std::string& mode = {});

    // The recording splash program, to start in place of the splash program.
    static std::wstring Program();

    const std::filesystem::path& RuntimeDir() const { return m_dir.path(); }
    // Every byte the splash has received so far, in order.
    std::string Received() const;
    // The last splash's process id; 0 before one has started.
    pid_t Pid() const;

private:
    TempDir m_dir;  // mkdtemp's folder is 0700, as a runtime folder must be
    ScopedEnv m_runtime;
    ScopedEnv m_record;
    ScopedEnv m_mode;
};

}  // namespace testing_support
