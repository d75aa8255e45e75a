// The media tests' main: the C.UTF-8 locale first, as the program sets it, so that FFmpeg and
// MediaInfo open paths with Chinese characters; MediaInfo's questions go to the built prober (the
// test is not in the program's folder).
#include <clocale>

#include <gtest/gtest.h>

#include "MediaInfoProber.h"
#include "Utf.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    MediaInfoProber::Shared().SetProgramPath(win32::DecodeUtf8(PELLORA_MEDIAPROBER_PATH));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
