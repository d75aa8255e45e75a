#include "CrashDumpRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CBLLDumpCatchUpload.h"
#include "CPluginLibrary.h"
#include "OfflineServices.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

// The library is opened once per process and kept, so the missing library comes first: the
// folder points at an empty one.
TEST(CrashDumpRegistrationTest, MissingLibraryThenRegisteredObserver) {
    testing_support::ScopedDataHome home;
    const testing_support::ScopedEnv headless("PELLORA_HEADLESS", std::string("1"));  // a line, no dialog
    const std::filesystem::path trace = home.dir().path() / "trace.txt";
    testing_support::WriteServicesIniWithTrace(home, trace, L"");
    static CBLLDumpCatchUpload observer;  // registered for the rest of the process

    testing_support::TempDir empty;
    CPluginLibrary::SetFolderForTesting(empty.path().string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegisterCrashObserver(&observer), CrashDumpResult::LibraryMissing);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("提示: 无法加载DLL,catchhelper.dll"), std::string::npos);

    CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
    EXPECT_EQ(RegisterCrashObserver(&observer), CrashDumpResult::Registered);
    CPluginLibrary::SetFolderForTesting("");
    EXPECT_NE(testing_support::TempDir::ReadFile(trace).find(" catchhelper RegisterObserver\n"), std::string::npos);
}

}  // namespace
