#include "GlobalSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "MissionOutputFolder.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::ScopedDataHome;
using testing_support::TempDir;

// The settings dialog flips the sub-folder flag while a worker prepares output folders: every
// folder is one of the two shapes, and the flag is read without a data race.
TEST(GlobalSettingThreadTest, AWorkerReadsTheFlagsWhileTheUserChangesThem) {
    ScopedDataHome home;
    TempDir dir;
    GlobalSetting::ResetForTesting();
    const std::wstring out = win32::PathFromNative((dir.path() / "out").string());
    const std::wstring plain = out + L"/", sub = out + L"/" + kProductSubFolder + L"/";
    std::atomic<bool> stop{false};
    int unexpected = 0;
    std::thread worker([&] {
        while (!stop) {
            const std::wstring folder = PrepareMissionOutputFolder(out, 1, out + L"/a.pdf");
            if (folder != plain && folder != sub) ++unexpected;
            if (GlobalSetting::Instance().videoHw && GlobalSetting::Instance().doubleClickFile > 1) ++unexpected;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        GlobalSetting::Instance().doneCreatDir = i % 2 == 0;
        GlobalSetting::Instance().videoHw = i % 3 == 0;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(unexpected, 0);
    GlobalSetting::ResetForTesting();
}
