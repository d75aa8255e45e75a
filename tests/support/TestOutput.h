#pragma once
// Where tests leave what a person should look at afterwards (screenshots): the folder named by
// PELLORA_TEST_OUTPUT_DIR, else test-output/ in the build tree. Never the current folder.

#include <filesystem>
#include <string>

namespace testing_support {

// The output folder, created on first use.
std::filesystem::path TestOutputDir();
// TestOutputDir() / file.
std::filesystem::path TestOutputPath(const std::string& file);

}  // namespace testing_support
