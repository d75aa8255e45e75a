// The PDF assembly script shipped in pys/, run by the runner on Debian's interpreter and
// directly, on images made by ImageMagick; pages are read back with poppler.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "ConverterTestSupport.h"
#include "ImagePdfFixtures.h"
#include "TempDir.h"
#include "TextConvert.h"

using image2pdf_testing::ConverterFixture;
using image2pdf_testing::RunRecord;
using testing_support::RunProgram;
using testing_support::RunProgramCapture;

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(PELLORA_PYS_DIR) + "/img2pdf.py";

using image2pdf_testing::LoadPdf;
using image2pdf_testing::PageWidth;

class Img2PdfScriptTest : public ConverterFixture {
public:
    // An image made by ImageMagick's `convert` with `arguments` before the output name.
    fs::path Make(const std::string& name, const std::vector<std::string>& arguments) {
        return image2pdf_testing::MakeImage(Work() / "src" / name, arguments);
    }
    RunRecord Convert(const std::vector<fs::path>& images, const fs::path& output) {
        CImages2PdfConverter converter(
            PythonRuntimePaths{FromUtf8(PELLORA_PYTHON), FromUtf8(PELLORA_PYS_DIR)});
        std::ofstream(output).flush();  // reserved empty, as the mission leaves it
        return Run(converter, Prepare(images), output);
    }
};

TEST_F(Img2PdfScriptTest, EachImageGivesOnePageInListOrderWithItsColours) {
    const auto& cases = image2pdf_testing::ColourCases();
    std::vector<fs::path> images;
    for (const auto& c : cases) images.push_back(image2pdf_testing::MakeColourImage(Work() / "src", c));
    const fs::path output = Work() / "pages.pdf";
    const RunRecord record = Convert(images, output);
    ASSERT_TRUE(record.produced);
    EXPECT_TRUE(record.errors.empty());
    std::vector<int> all;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) all.push_back(i);
    EXPECT_EQ(record.At(100), all);
    image2pdf_testing::ExpectColourPages(output, cases);
    // The sources are untouched; the prepared copies are gone.
    for (const auto& image : images) EXPECT_TRUE(fs::exists(image));
    EXPECT_EQ(EntriesIn(PreparedDir()), 0u);
}

TEST_F(Img2PdfScriptTest, EqualPixelWidthsGiveEqualPageWidthsWhateverTheFileDeclares) {
    const std::vector<fs::path> images = {
        Make("a.png", {"-size", "120x40", "xc:gray", "-units", "PixelsPerInch", "-density", "72"}),
        Make("b.jpg", {"-size", "120x90", "xc:gray", "-units", "PixelsPerInch", "-density", "300"}),
        Make("c.png", {"-size", "240x40", "xc:gray"}),
    };
    const fs::path output = Work() / "widths.pdf";
    ASSERT_TRUE(Convert(images, output).produced);
    auto doc = LoadPdf(output);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 3);
    EXPECT_DOUBLE_EQ(PageWidth(*doc, 0), PageWidth(*doc, 1));
    EXPECT_DOUBLE_EQ(PageWidth(*doc, 2), 2 * PageWidth(*doc, 0));
}

TEST_F(Img2PdfScriptTest, ALongChineseTitleConvertsAndAStaleUnfinishedPdfIsReplaced) {
    std::wstring title;
    for (int i = 0; i < 80; ++i) title += L"图";
    const fs::path output = Work() / (ToUtf8(title) + ".pdf");
    // Left beside the output by a run that was killed while writing.
    const fs::path stale = ToUtf8(CImages2PdfConverter::ScriptTemporaryPath(FromUtf8(output.string())));
    std::ofstream(stale) << "%PDF-1.4 cut short";
    const RunRecord record = Convert({Make("a.png", {"-size", "8x8", "xc:red"})}, output);
    EXPECT_TRUE(record.produced);
    EXPECT_TRUE(record.errors.empty());
    EXPECT_FALSE(fs::exists(stale));
    auto doc = LoadPdf(output);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages(), 1);
}

TEST_F(Img2PdfScriptTest, ProgressIsOneLinePerImage) {
    const fs::path a = Make("a.png", {"-size", "8x8", "xc:red"});
    const fs::path b = Make("b.png", {"-size", "8x8", "xc:blue"});
    m_work.WriteFile("list.txt", a.string() + "\n" + b.string() + "\n");
    std::string output;
    ASSERT_EQ(RunProgramCapture({PELLORA_PYTHON, kScript, "CImages2Pdf", (Work() / "list.txt").string(),
                                 (Work() / "out.pdf").string()},
                                output),
              0);
    EXPECT_EQ(output, "Current image[1/2]\nCurrent image[2/2]\n");
}

TEST_F(Img2PdfScriptTest, ExitCodesFollowTheTableAndNothingIsLeftBehind) {
    const fs::path image = Make("ok.png", {"-size", "8x8", "xc:red"});
    const std::string good = image.string() + "\n";
    m_work.WriteFile("text.png", "not an image\n");
    fs::create_directories(Work() / "out" / "folder.pdf");
    const struct {
        const char* name;
        std::string list;    // bytes of the list file; "-" for no list file
        std::string output;  // under Work()/out
        std::vector<std::string> extra;
        const char* className;
        int want;
        std::string parent = "";  // the parent pid the runner passes; "" none
    } kCases[] = {
        {"success", good, "done.pdf", {}, "CImages2Pdf", 0},
        {"another class", good, "a.pdf", {}, "Other", 2},
        {"one argument too many", good, "b.pdf", {"more"}, "CImages2Pdf", 2},
        {"no list file", "-", "c.pdf", {}, "CImages2Pdf", 3},
        {"an empty list", "", "d.pdf", {}, "CImages2Pdf", 3},
        {"an empty line", image.string() + "\n\n" + good, "e.pdf", {}, "CImages2Pdf", 3},
        {"a missing image", (Work() / "gone.png").string() + "\n", "f.pdf", {}, "CImages2Pdf", 4},
        {"a text file named .png", (Work() / "text.png").string() + "\n", "g.pdf", {}, "CImages2Pdf", 4},
        {"no output folder", good, "missing/h.pdf", {}, "CImages2Pdf", 6},
        {"a folder at the output path", good, "folder.pdf", {}, "CImages2Pdf", 6},
        {"its program still runs", good, "i.pdf", {}, "CImages2Pdf", 0, std::to_string(::getpid())},
        {"its program is gone", good, "j.pdf", {}, "CImages2Pdf", 8, "1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path list = Work() / "list.txt";
        fs::remove(list);
        if (c.list != "-") m_work.WriteFile("list.txt", c.list);
        const fs::path output = Work() / "out" / c.output;
        std::vector<std::string> argv = {PELLORA_PYTHON, kScript, c.className, list.string(), output.string()};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        // env runs the interpreter in its own process: its parent is this test.
        if (!c.parent.empty()) argv.insert(argv.begin(), {"/usr/bin/env", "PELLORA_PARENT_PID=" + c.parent});
        EXPECT_EQ(RunProgram(argv), c.want);
        EXPECT_EQ(fs::is_regular_file(output), c.want == 0);
        // Only the finished PDF and the folder standing in the way remain.
        EXPECT_EQ(EntriesIn(Work() / "out"), c.want == 0 ? 2u : 1u);
        if (c.want == 0) fs::remove(output);
    }
}

TEST_F(Img2PdfScriptTest, TheImageAtFaultIsNamedOnTheLastLine) {
    const fs::path good = Make("ok.png", {"-size", "8x8", "xc:red"});
    m_work.WriteFile("text.png", "not an image\n");
    m_work.WriteFile("list.txt", good.string() + "\n" + (Work() / "text.png").string() + "\n" + good.string() + "\n");
    std::string output;
    EXPECT_EQ(RunProgramCapture({PELLORA_PYTHON, kScript, "CImages2Pdf", (Work() / "list.txt").string(),
                                 (Work() / "out.pdf").string()},
                                output),
              4);
    EXPECT_EQ(output, "Failed image[2/3]\n");
    EXPECT_FALSE(fs::exists(Work() / "out.pdf"));
}

// The list holds only copies the program wrote: an image past Pillow's pixel limit (a small
// photo scaled to a common width of 12000 px) is no attack. Pillow's limit is lowered here so a
// small image stands for a large one.
TEST_F(Img2PdfScriptTest, ImagesPastPillowsPixelLimitAreTaken) {
    const fs::path image = Make("photo.jpg", {"-size", "40x30", "plasma:"});
    m_work.WriteFile("list.txt", image.string() + "\n");
    const fs::path runner = m_work.WriteFile("low_limit.py",
                                             "import runpy, sys\n"
                                             "from PIL import Image\n"
                                             "Image.MAX_IMAGE_PIXELS = 100\n"
                                             "sys.argv = sys.argv[1:]\n"
                                             "runpy.run_path(sys.argv[0], run_name='__main__')\n");
    const fs::path output = Work() / "large.pdf";
    EXPECT_EQ(RunProgram({PELLORA_PYTHON, runner.string(), kScript, "CImages2Pdf", (Work() / "list.txt").string(),
                          output.string()}),
              0);
    auto doc = LoadPdf(output);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages(), 1);
}

// img2pdf refuses pages under 3 PDF units: such images are enlarged to that size, in proportion.
TEST_F(Img2PdfScriptTest, TinyImagesGiveTheSmallestPageInProportion) {
    const struct {
        const char* size;
        double width, height;  // in PDF units
    } kCases[] = {
        {"1x1", 3.0, 3.0},
        {"1x2", 3.0, 6.0},
        {"4x1", 12.0, 3.0},
        {"8x8", 6.0, 6.0},  // 8 px at 96 dpi: large enough as it is
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        const fs::path image = Make(std::string("tiny-") + c.size + ".png", {"-size", c.size, "xc:red"});
        m_work.WriteFile("list.txt", image.string() + "\n");
        const fs::path output = Work() / (std::string("tiny-") + c.size + ".pdf");
        ASSERT_EQ(RunProgram({PELLORA_PYTHON, kScript, "CImages2Pdf", (Work() / "list.txt").string(), output.string()}),
                  0);
        auto doc = LoadPdf(output);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pages(), 1);
        EXPECT_NEAR(PageWidth(*doc, 0), c.width, 0.01);
        EXPECT_NEAR(image2pdf_testing::PageHeight(*doc, 0), c.height, 0.01);
    }
}

TEST_F(Img2PdfScriptTest, AWriteThatFindsNoRoomExitsWithItsOwnCode) {
    const fs::path image = Make("plasma.png", {"-size", "300x300", "plasma:"});
    m_work.WriteFile("list.txt", image.string() + "\n");
    // The interpreter may write no more than 512 bytes; python ignores SIGXFSZ, so the write fails.
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", PELLORA_PYTHON, kScript, "CImages2Pdf",
                          (Work() / "list.txt").string(), (Work() / "full.pdf").string()}),
              9);
    for (const auto& entry : fs::directory_iterator(Work())) {
        EXPECT_EQ(entry.path().filename().string().find("full"), std::string::npos) << entry.path();
        EXPECT_NE(entry.path().filename().string().rfind(".img2pdf-", 0), 0u) << entry.path();
    }
}

// The program makes the script's temporary PDF empty and lists it by device and inode, so that a
// start after a kill removes that very file: the script writes into it rather than a new one.
TEST_F(Img2PdfScriptTest, TheScriptWritesIntoTheEmptyTemporaryTheProgramMade) {
    const fs::path image = Make("red.png", {"-size", "20x20", "xc:red"});
    m_work.WriteFile("list.txt", image.string() + "\n");
    const fs::path output = Work() / "made.pdf";
    const std::string temporary =
        ToUtf8(CImages2PdfConverter::ScriptTemporaryPath(FromUtf8(output.string())));
    // Held open, so that a file made anew could not take its inode.
    const int made = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    struct stat listed {};
    ASSERT_EQ(::fstat(made, &listed), 0);
    ASSERT_EQ(RunProgram({PELLORA_PYTHON, kScript, "CImages2Pdf", (Work() / "list.txt").string(), output.string()}), 0);
    ::close(made);
    struct stat written {};
    ASSERT_EQ(::stat(output.c_str(), &written), 0);
    EXPECT_EQ(written.st_ino, listed.st_ino);
    EXPECT_GT(written.st_size, 0);
    EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
