/*
 * Exercises loading adv.so from a program folder that holds a good library, none at all, or one
 * without the wanted export. Each test points CPluginLibrary at a folder, then loads through a new
 * loader and checks what it hands out. The folder is set by a static call and outlives the loader,
 * so TearDown sets it back to empty.
 */
#include "CBLLAdvertiseMgrLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CPluginLibrary.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

class CBLLAdvertiseMgrLoaderTest : public ::testing::Test {
protected:
    void TearDown() override { CPluginLibrary::SetFolderForTesting(""); }
    // A program folder whose adv.so is `library` (none when empty).
    void UseProgramFolder(const std::string& library) {
        if (!library.empty()) fs::create_symlink(library, m_program.path() / "adv.so");
        CPluginLibrary::SetFolderForTesting(m_program.path().string());
    }
    testing_support::TempDir m_program;
};

TEST_F(CBLLAdvertiseMgrLoaderTest, TheLibraryOfTheProgramFolderHandsOutOneManager) {
    CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
    CBLLAdvertiseMgrLoader loader;
    // Asking for the manager does not load the library, so the answer is null until TryLoad
    // succeeds.
    EXPECT_EQ(loader.GetManager(), nullptr);
    std::wstring message;
    ASSERT_TRUE(loader.TryLoad(&message));
    EXPECT_TRUE(loader.IsLoaded());
    IBLLAdvertiseMgr* manager = loader.GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(loader.GetManager(), manager);
}

TEST_F(CBLLAdvertiseMgrLoaderTest, AMissingLibraryOrExportGivesItsMessage) {
    const struct {
        std::string library;
        const wchar_t* message;
    } kCases[] = {{"", CBLLAdvertiseMgrLoader::kNoLibrary}, {PELLORA_EMPTY_PLUGIN, CBLLAdvertiseMgrLoader::kNoFunction}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.library);
        // create_symlink throws when the name already exists, so a link from an earlier case must
        // go first. Removing a missing file is no error.
        fs::remove(m_program.path() / "adv.so");
        UseProgramFolder(c.library);
        CBLLAdvertiseMgrLoader loader;
        std::wstring message;
        EXPECT_FALSE(loader.TryLoad(&message));
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(loader.IsLoaded());
        EXPECT_EQ(loader.GetManager(), nullptr);
    }
}

TEST_F(CBLLAdvertiseMgrLoaderTest, LoadEndsTheProgramWithZeroAndTheMessageWhenTheLibraryIsMissing) {
    // The "threadsafe" style starts the test program anew for the child instead of only forking
    // it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::ScopedEnv headless("PELLORA_HEADLESS", "1");
    UseProgramFolder("");
    EXPECT_EXIT(CBLLAdvertiseMgrLoader().Load(), testing::ExitedWithCode(0),
                "提示: error:can't load adv,please reinstall");
}

}  // namespace
