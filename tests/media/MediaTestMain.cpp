// The media tests' main: the C.UTF-8 locale first, as the program sets it, so that FFmpeg and
// MediaInfo open paths with Chinese characters.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
