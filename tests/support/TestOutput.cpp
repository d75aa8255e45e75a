/*
 * Works out the output folder anew on each call, treating an empty variable like an unset one.
 */
#include "TestOutput.h"

#include <cstdlib>

namespace testing_support {

std::filesystem::path TestOutputDir() {
    const char* env = std::getenv("PELLORA_TEST_OUTPUT_DIR");
    const std::filesystem::path dir = (env && *env) ? std::filesystem::path(env)
                                                    : std::filesystem::path(PELLORA_TEST_OUTPUT_DEFAULT);
    // A failed creation is ignored here, and the path is returned all the same.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path TestOutputPath(const std::string& file) { return TestOutputDir() / file; }

}  // namespace testing_support
