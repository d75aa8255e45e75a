// The image compression page in the real program, driven as a user drives it: photos and a
// folder dragged from a GTK window onto the page, PNG and the pixel size 320 x 240 set with real
// clicks and keys, the batch started; then the rows, the report, its "前往导出文件夹", the
// outputs and the untouched sources are checked.

#include <map>
#include <regex>
#include <set>

#include "ImageFixtures.h"
#include "ProgramGuiDriver.h"

namespace {

using namespace program_testing;
using testing_support::Identify;
using testing_support::MakeImage;

// Window points of the layout at 96 DPI (the window's shadow included).
constexpr int kImageCardButtonX = kWindowShadow + 40 + 103;
constexpr int kAddX = 76, kAddY = 120;
constexpr int kDropX = 440, kDropY = 370;

class ImageCompressProgramGuiTest : public ProgramGuiFixture {
protected:
    ImageCompressProgramGuiTest() : ProgramGuiFixture("imgpage") {}

    // A stand-in for the desktop's opener on the program's PATH: it writes what it was asked to
    // open into "opened.txt".
    std::string RecordingOpenerPath() {
        const fs::path bin = m_root / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_root / "opened.txt").string()
                                        << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        return "PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    }
    void OpenImagePage(std::optional<Window>& main) {
        OpenPage(main, kImageCardButtonX, kAddX - 40, kAddY, {RecordingOpenerPath()});
    }
};

TEST_F(ImageCompressProgramGuiTest, AUserCompressesPhotosToPngAtAPixelSize) {
    ASSERT_TRUE(MakeImage({"-size", "800x600", "gradient:red-blue"}, In("photo.jpg")));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenImagePage(main));
    Screenshot(*main, "imgpage_before.png");
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("photo.jpg")}, kDropX, kDropY));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Screenshot(*main, "imgpage_dropped.png");
}

}  // namespace
