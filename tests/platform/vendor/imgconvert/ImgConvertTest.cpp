/*
 * Tests the ImageConverter interface end to end: probing, reading, resizing, format, quality and
 * density choice, writing, progress, cancelling and failure reports. Most tests generate source
 * images, send them through Read, SetFormat, optional Resize or SetQuality, and Write, then
 * inspect the output with external tools or the file system. ImageMagick is initialised once per
 * process, so the suite shares its cache folders while each test has its own working folder. Cases
 * that need other resource limits, or that end the process, live in DISABLED_ tests which a parent
 * test starts in a child with its own environment.
 */
#include "ImgConvert.h"

#include <Magick++.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "ImageFixtures.h"
#include "KillAtStep.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileBytes;
using testing_support::Identify;
using testing_support::MakeImage;
using testing_support::MakeImageWithPillow;
using testing_support::RunProgram;
using testing_support::TempDir;

struct ConverterDeleter {
    // Converters come from a factory and go back through its release function rather than through
    // delete.
    void operator()(ImageConverter* c) const { ReleaseImgConvert(c); }
};
using Converter = std::unique_ptr<ImageConverter, ConverterDeleter>;

Converter NewConverter() { return Converter(CrceateImgConvert()); }

// The case `child` of this program (one named DISABLED_, left out of whole runs) run alone under
// /usr/bin/env with `env`: it ran, and passed.
void ExpectChildPasses(const std::vector<std::string>& env, const std::string& child) {
    // env takes the NAME=value entries first and the program to run after them, which fixes the
    // order of these inserts.
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    // The link is resolved here, in the parent. Passed on as it stands, it would name env itself
    // by the time env starts the program.
    argv.insert(argv.end(), {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=ImgConvertTest." + child});
    std::string output;
    EXPECT_EQ(testing_support::RunProgramCapture(argv, output), 0) << output;
    // A filter that matches no test also exits with 0, so the summary is checked too. This catches
    // a child test that was renamed without its caller.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << "the child ran no case:\n" << output;
}

// Records every callback of one stage and can cancel from inside one.
class RecordingMonitor : public IMonitorProgress {
public:
    // The tag list is held by reference so that several monitors can record into one sequence; it
    // must outlive them.
    RecordingMonitor(int stage, std::vector<std::string>& tags) : m_stage(stage), m_tags(tags) {}
    bool OnProgress(const char* tag, int64_t done, int64_t total) override {
        // Only the first five characters are kept, which is why expected phases are spelled
        // "Resiz" and "Dithe" next to "Load/" and "Save/".
        m_tags.push_back(std::string(tag).substr(0, 5));
        if (onProgress) onProgress(done, total);
        // Progress never asks for a stop by its return value, so a cancel can only come from
        // IsCancelled.
        return true;
    }
    int GetStage() override { return m_stage; }
    bool IsCancelled() override { return cancelled; }

    bool cancelled = false;
    // Runs inside the converter's progress report, so a test can set the cancel flag while an
    // operation is under way.
    std::function<void(int64_t, int64_t)> onProgress;

private:
    int m_stage;
    std::vector<std::string>& m_tags;
};

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Every test shares one cache folder and one scratch root: ImageMagick is set up once per
// process.
class ImgConvertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_cacheHome = new TempDir();
        // A child of a kill test keeps the cache folder it was given: the test cleans up there.
        if (std::getenv(testing_support::kKillAtVariable) == nullptr) {
            ::setenv("XDG_CACHE_HOME", s_cacheHome->path().c_str(), 1);
        }
        s_cache = new TempDir();
        // The environment is set before this call, so whatever the setup looks up there already
        // points to the suite's folder.
        OnInitMagick("/proc/self/exe", s_cache->path().c_str(), 0);
    }
    static void TearDownTestSuite() {
        // The process scratch goes before s_cacheHome is deleted, while the folder XDG_CACHE_HOME
        // was set to still exists.
        win32::RemoveProcessScratch();
        delete s_cache;
        s_cache = nullptr;
        delete s_cacheHome;
        s_cacheHome = nullptr;
    }

    // ASSERT macros cannot be used in a function that returns a value. A failed generation is
    // recorded under its name and the test goes on with a path that may not exist.
    fs::path Fixture(const std::string& name, const std::vector<std::string>& args) {
        const fs::path file = dir.path() / name;
        EXPECT_TRUE(MakeImage(args, file)) << name;
        return file;
    }
    // The snippet is Python that must save its image to `out`, with Pillow's `Image` at hand.
    fs::path Pillow(const std::string& name, const std::string& snippet) {
        const fs::path file = dir.path() / name;
        EXPECT_TRUE(MakeImageWithPillow(snippet, file)) << name;
        return file;
    }

    static TempDir* s_cache;
    static TempDir* s_cacheHome;
    // GoogleTest builds a new fixture object for each test, so this folder is private to one test,
    // unlike the static ones above.
    TempDir dir;
};
TempDir* ImgConvertTest::s_cache = nullptr;
TempDir* ImgConvertTest::s_cacheHome = nullptr;

TEST_F(ImgConvertTest, PingReportsUprightSizeAndFileSizeOrTheFailureFlag) {
    const fs::path png = Fixture("plain.png", {"-size", "64x48", "xc:red"});
    const fs::path disguised = dir.path() / "disguised.jpg";
    // The bytes stay PNG under a .jpg name, so a probe that trusted the extension would fail.
    fs::copy_file(png, disguised);
    // Exif tag 0x0112 is the orientation, and value 6 calls for a quarter turn: the stored 40x20
    // must be reported as 20x40.
    const fs::path turned = Pillow("turned.jpg",
                                   "im = Image.new('RGB', (40, 20), 'blue')\nexif = im.getexif()\nexif[0x0112] = 6\n"
                                   "im.save(out, exif=exif.tobytes())");
    const fs::path animated = Fixture("anim.gif", {"-size", "32x24", "xc:red", "xc:blue", "-loop", "0"});
    const fs::path wide = Pillow("wide.png", "Image.new('RGB', (20000, 8), 'green').save(out)");
    // One bit per pixel and two rows keep the file small, so the width of 60000 is what gets it
    // refused.
    const fs::path tooWide = Pillow("toowide.png", "Image.new('1', (60000, 2)).save(out)");
    const fs::path text = dir.WriteFile("notes.png", "just some words, not an image\n");
    const struct {
        const char* what;
        fs::path file;
        uint8_t failed;
        uint32_t width, height;
    } kCases[] = {
        {"png", png, 0, 64, 48},
        {"png named .jpg: content decides", disguised, 0, 64, 48},
        {"orientation tag applied", turned, 0, 20, 40},
        {"animated gif: first frame", animated, 0, 32, 24},
        {"beyond Debian's per-side cap", wide, 0, 20000, 8},
        {"beyond our per-side cap", tooWide, 1, 0, 0},
        {"text named .png", text, 1, 0, 0},
        {"missing file", dir.path() / "missing.png", 1, 0, 0},
        {"a folder", dir.path(), 1, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ImageInfo info;
        // 7 is neither of the expected flags, so the check below proves that Ping sets the field
        // on success as well as on failure.
        info.failed = 7;
        const bool ok = NewConverter()->Ping(&info, c.file.c_str(), 0, 0);
        EXPECT_EQ(ok, c.failed == 0);
        EXPECT_EQ(info.failed, c.failed);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        if (c.failed == 0) { EXPECT_EQ(info.fileSize, fs::file_size(c.file)); }
    }
    // A read turns the pixels upright too.
    Converter conv = NewConverter();
    ASSERT_TRUE(conv->Read(turned.c_str()));
    EXPECT_EQ(conv->GetInfo()->width, 20u);
    EXPECT_EQ(conv->GetInfo()->height, 40u);
}

TEST_F(ImgConvertTest, ResizeIsExactAndTheOutputHasThatSize) {
    const fs::path src = Fixture("src.png", {"-size", "300x200", "plasma:"});
    const struct {
        uint32_t width, height;
        const char* format;
    } kCases[] = {{123, 77, "JPG"}, {1, 1, "PNG"}, {600, 10, "BMP"}, {300, 200, "PNG8"}};
    // A resize that kept the 3:2 proportions would turn a width of 123 into 123x82, so 123x77
    // proves that both sides are taken literally. The other cases cover a single pixel, growing
    // one side while shrinking the other, and an unchanged size.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.format);
        const fs::path out = dir.path() / ("out-" + std::to_string(c.width) + "." + c.format);
        Converter conv = NewConverter();
        ASSERT_TRUE(conv->Read(src.c_str()));
        EXPECT_EQ(conv->GetInfo()->width, 300u);
        ASSERT_TRUE(conv->SetFormat(c.format));
        ASSERT_TRUE(conv->Resize(c.width, c.height));
        EXPECT_EQ(conv->GetInfo()->width, c.width);
        ASSERT_TRUE(conv->Write(out.c_str())) << conv->GetLastError();
        EXPECT_EQ(Identify(out, "%w %h"), std::to_string(c.width) + " " + std::to_string(c.height));
    }
    Converter conv = NewConverter();
    ASSERT_TRUE(conv->Read(src.c_str()));
    // Zero is refused on either side. 50001x10 is only about half a million pixels, so it is the
    // length of the side that is too large. The converter is reused, and each refusal must leave a
    // message.
    for (const auto& bad : {std::pair<uint32_t, uint32_t>{0, 10}, {10, 0}, {50001, 10}}) {
        EXPECT_FALSE(conv->Resize(bad.first, bad.second));
        EXPECT_STRNE(conv->GetLastError(), "");
    }
}

TEST_F(ImgConvertTest, JpegTargetSizeIsMetAndPngIsWrittenLosslessAtItsBest) {
    // Noise compresses badly, so the size limit below really binds: 30000 bytes for 640x480 pixels
    // is under 0.8 bits per pixel.
    const fs::path src = Fixture("noise.png", {"-size", "640x480", "plasma:", "-attenuate", "0.5", "+noise", "Gaussian"});
    const fs::path jpg = dir.path() / "small.jpg";
    Converter conv = NewConverter();
    ASSERT_TRUE(conv->Read(src.c_str()));
    ASSERT_TRUE(conv->SetFormat("JPG"));
    // The last argument is a size limit in bytes that outranks the quality of 95; other calls pass
    // 0 to set no limit.
    ASSERT_TRUE(conv->SetQuality(95, "JPG", 30000));
    ASSERT_TRUE(conv->Write(jpg.c_str())) << conv->GetLastError();
    EXPECT_LE(fs::file_size(jpg), 30000u);
    // Guards against meeting the limit by ruining the image: the result must still use more than a
    // tenth of the bytes allowed.
    EXPECT_GT(fs::file_size(jpg), 3000u);

    // Quality 35 asked of PNG does not become zlib level 3 and a larger file.
    const fs::path weak = Fixture("weak.png", {src.string(), "-quality", "35"});
    const fs::path png = dir.path() / "best.png";
    Converter again = NewConverter();
    ASSERT_TRUE(again->Read(src.c_str()));
    ASSERT_TRUE(again->SetFormat("PNG"));
    ASSERT_TRUE(again->SetQuality(35, "PNG", 0));
    ASSERT_TRUE(again->Write(png.c_str()));
    EXPECT_LT(fs::file_size(png), fs::file_size(weak));
    // Quality 0 is out of range and refused even though no size limit is set.
    EXPECT_FALSE(again->SetQuality(0, "JPG", 0));
}

TEST_F(ImgConvertTest, DensityIsStoredInTheOutput) {
    const fs::path src = Fixture("d.png", {"-size", "50x50", "xc:white"});
    for (const char* format : {"JPG", "PNG"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir.path() / (std::string("dense.") + format);
        Converter conv = NewConverter();
        ASSERT_TRUE(conv->Read(src.c_str()));
        ASSERT_TRUE(conv->SetFormat(format));
        ASSERT_TRUE(conv->SetDensity(300.0, 1));
        ASSERT_TRUE(conv->Write(out.c_str()));
        const std::string density = Identify(out, "%x %U");
        // Identify may report the density per centimetre. 300 per inch is then about 118.11, which
        // times 2.54 gives 300 again; the tolerance absorbs the rounding of the stored value.
        const double perCm = density.find("PixelsPerCentimeter") != std::string::npos ? 2.54 : 1.0;
        EXPECT_NEAR(std::atof(density.c_str()) * perCm, 300.0, 0.1) << density;
    }
}

TEST_F(ImgConvertTest, MonitorsGetTheirPhasesTagsInOrder) {
    const fs::path src = Fixture("t.png", {"-size", "200x150", "plasma:"});
    // ImageMagick's GIF encoder reports its colour reduction but not its save.
    const struct {
        const char* format;
        std::vector<std::string> phases;
    } kCases[] = {
        {"PNG", {"Load/", "Resiz", "Save/"}},
        {"GIF", {"Load/", "Resiz", "Dithe"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> tags;
        // Declared before the converter and so destroyed after it: the converter is given raw
        // pointers to these monitors.
        std::vector<std::unique_ptr<RecordingMonitor>> monitors;
        Converter conv = NewConverter();
        for (int stage : {0, 2, 3, 4, 1}) {
            monitors.push_back(std::make_unique<RecordingMonitor>(stage, tags));
            conv->SetMonitor(stage, monitors.back().get());
        }
        ASSERT_TRUE(conv->Read(src.c_str()));
        ASSERT_TRUE(conv->SetFormat(c.format));
        ASSERT_TRUE(conv->Resize(100, 75));
        ASSERT_TRUE(conv->Write((dir.path() / (std::string("t.") + c.format)).c_str()));
        std::vector<std::string> phases;
        // Runs of one tag collapse to a single entry, so the number of reports does not matter. A
        // phase that came back after another one would be listed twice and fail the comparison.
        for (const auto& tag : tags) {
            if (phases.empty() || phases.back() != tag) phases.push_back(tag);
        }
        EXPECT_EQ(phases, c.phases);
    }
}

TEST_F(ImgConvertTest, CancelDuringALargeResizeOrTheSaveReturnsFalseAndLeavesNothing) {
    const fs::path src = Fixture("big.png", {"-size", "1500x1000", "plasma:"});
    for (const char* phase : {"Resiz", "Save/"}) {
        SCOPED_TRACE(phase);
        TempDir out;
        std::vector<std::string> tags;
        // Both monitors are always attached, but only the one for the phase under test gets a
        // callback that cancels.
        RecordingMonitor resize(2, tags), save(1, tags);
        RecordingMonitor& target = std::string(phase) == "Resiz" ? resize : save;
        // Waiting for done > 0 puts the cancel inside the running operation instead of before its
        // first row.
        target.onProgress = [&target](int64_t done, int64_t) {
            if (done > 0) target.cancelled = true;
        };
        Converter conv = NewConverter();
        conv->SetMonitor(2, &resize);
        conv->SetMonitor(1, &save);
        ASSERT_TRUE(conv->Read(src.c_str()));
        ASSERT_TRUE(conv->SetFormat("PNG"));
        const bool resized = conv->Resize(4000, 3000);
        // A cancelled resize skips Write altogether, so in that round the failure must come from
        // Resize.
        const bool written = resized && conv->Write((out.path() / "x.png").c_str());
        EXPECT_FALSE(written);
        // In the save round the resize has to succeed, otherwise the cancel would not have
        // happened during the save.
        EXPECT_EQ(resized, std::string(phase) == "Save/");
        EXPECT_STRNE(conv->GetLastError(), "");
        // The directory listing includes dot files, so a hidden partial output would be found too.
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

TEST_F(ImgConvertTest, FormatsThatCannotOrMayNotBeWrittenAreRefused) {
    Converter conv = NewConverter();
    // Several of these are names ImageMagick itself knows, so being known to the library is not
    // enough to be accepted. The empty name must be refused as well.
    for (const char* format : {"NOSUCHFORMAT", "MVG", "TXT", "PDF", "URL", ""}) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(conv->SetFormat(format));
        EXPECT_STRNE(conv->GetLastError(), "");
    }
    // The same converter has just failed repeatedly, so the empty message shows that a successful
    // call clears the old one.
    for (const char* format : {"JPG", "jpeg", "PNG", "PNG8", "BMP", "GIF", "TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(conv->SetFormat(format));
        EXPECT_STREQ(conv->GetLastError(), "");
    }
}

TEST_F(ImgConvertTest, DamagedAndHostileInputFailsWithAReasonThatNamesNoPath) {
    // The folder's name serves as a marker: if "secret" turns up in a message, the message has
    // leaked the path.
    const fs::path secret = dir.path() / "secret folder 机密";
    fs::create_directories(secret);
    const fs::path jpg = Fixture("photo.jpg", {"-size", "400x300", "plasma:"});
    const fs::path png = Fixture("photo.png", {"-size", "400x300", "plasma:"});
    // Half of the bytes still leave a valid beginning, so the type is recognised and the failure
    // comes from the missing rest.
    testing_support::WriteTruncated(jpg, secret / "cut.jpg", fs::file_size(jpg) / 2);
    testing_support::WriteTruncated(png, secret / "cut.png", fs::file_size(png) / 2);
    testing_support::WriteBytes(secret / "text.png", "no pixels here\n");
    // This drawing script and the list after it refer to another file. They must be refused as
    // unsupported and not followed.
    testing_support::WriteBytes(secret / "draw.mvg", "push graphic-context\nviewbox 0 0 10 10\nimage over 0,0 0,0 '/etc/passwd'\npop graphic-context\n");
    testing_support::WriteBytes(secret / "list.txt", "@/etc/passwd\n");
    testing_support::WriteBytes(secret / "data.xyz", std::string(4096, 'Z'));  // no reader knows it
    // 14000x14000 is 196 million pixels, while each side is below the 20000 that Ping accepts, so
    // the area is what makes it too large.
    const fs::path huge = Pillow("huge.png", "Image.new('1', (14000, 14000)).save(out)");
    fs::rename(huge, secret / "huge.png");
    // Each failure also says what kind it is, for the caller's own words.
    const struct {
        const char* name;
        ImgFailureKind kind;
        int error;
    } kCases[] = {
        {"cut.jpg", ImgFailureKind::kDamaged, 0},      {"cut.png", ImgFailureKind::kDamaged, 0},
        {"text.png", ImgFailureKind::kDamaged, 0},     {"draw.mvg", ImgFailureKind::kUnsupported, 0},
        {"list.txt", ImgFailureKind::kUnsupported, 0}, {"huge.png", ImgFailureKind::kTooLarge, 0},
        {"data.xyz", ImgFailureKind::kUnsupported, 0}, {"missing.png", ImgFailureKind::kSourceFile, ENOENT},
    };
    for (const auto& c : kCases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const fs::path file = secret / name;
        const std::string before = FileBytes(file);
        Converter conv = NewConverter();
        // The chain stops at the first step that fails, so the message and failure read afterwards
        // belong to that step.
        const bool ok = conv->Read(file.c_str()) && conv->SetFormat("JPG") &&
                        conv->Write((secret / (std::string(name) + ".out.jpg")).c_str());
        EXPECT_FALSE(ok);
        const std::string reason = conv->GetLastError();
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find("secret"), std::string::npos) << reason;
        EXPECT_EQ(reason.find(dir.path().string()), std::string::npos) << reason;
        // Stricter than the two checks before it: without a slash in the text, no absolute path
        // can be in it.
        EXPECT_EQ(reason.find("/"), std::string::npos) << reason;
        EXPECT_FALSE(fs::exists(secret / (std::string(name) + ".out.jpg")));
        // A failed conversion must leave the source bytes untouched.
        EXPECT_EQ(FileBytes(file), before);
        EXPECT_EQ(static_cast<int>(conv->GetLastFailure().kind), static_cast<int>(c.kind));
        // The error is an errno value where the file system refused, as for the missing file, and
        // 0 where the content is to blame.
        EXPECT_EQ(conv->GetLastFailure().error, c.error);
    }
    // Stray bytes before the end marker are a harmless warning.
    std::string bytes = FileBytes(jpg);
    // A JPEG ends in a two-byte marker, so inserting at size - 2 puts the stray bytes directly
    // before it.
    bytes.insert(bytes.size() - 2, "xyz");
    testing_support::WriteBytes(secret / "stray.jpg", bytes);
    Converter conv = NewConverter();
    EXPECT_TRUE(conv->Read((secret / "stray.jpg").c_str())) << conv->GetLastError();
    // An output folder that is a file.
    ASSERT_TRUE(conv->SetFormat("PNG"));
    // The path treats photo.jpg as a folder, which the system answers with ENOTDIR. The message
    // may not name that file either.
    EXPECT_FALSE(conv->Write((jpg / "out.png").c_str()));
    EXPECT_EQ(std::string(conv->GetLastError()).find("photo"), std::string::npos) << conv->GetLastError();
    EXPECT_EQ(static_cast<int>(conv->GetLastFailure().kind), static_cast<int>(ImgFailureKind::kOutputFile));
    EXPECT_EQ(conv->GetLastFailure().error, ENOTDIR);
}

TEST_F(ImgConvertTest, ColoursDepthsAndOddNamesConvert) {
    const fs::path cmyk = Fixture("cmyk.jpg", {"-size", "32x32", "xc:red", "-colorspace", "CMYK"});
    const fs::path deep = Fixture("deep.png", {"-size", "32x32", "gradient:", "-depth", "16", "-define", "png:bit-depth=16"});
    // Confirms the premise: if the fixture were not CMYK, the cases below would pass without
    // testing a colour conversion.
    ASSERT_EQ(Identify(cmyk, "%[colorspace]"), "CMYK");
    // JPEG can hold CMYK, so that colour space is kept, while PNG has no CMYK and needs a
    // conversion to sRGB. The 16-bit gradient must stay gray in both formats.
    const struct {
        fs::path src;
        const char* outName;
        const char* format;
        const char* colorspace;
    } kCases[] = {
        {cmyk, "cmyk-out.jpg", "JPG", "CMYK"},
        {cmyk, "cmyk-out.png", "PNG", "sRGB"},
        {deep, "deep-out.jpg", "JPG", "Gray"},
        {deep, "deep-out.png", "PNG", "Gray"},
        {deep, "名字 100% [1] * 'q' \"d\".png", "PNG", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.outName);
        const fs::path out = dir.path() / c.outName;
        Converter conv = NewConverter();
        ASSERT_TRUE(conv->Read(c.src.c_str())) << conv->GetLastError();
        ASSERT_TRUE(conv->SetFormat(c.format));
        ASSERT_TRUE(conv->Write(out.c_str())) << conv->GetLastError();
        if (c.colorspace == nullptr) continue;  // identify would read the name as a pattern
        EXPECT_EQ(Identify(out, "%[colorspace]"), c.colorspace);
        // Still red after the round trip.
        std::string red;
        if (c.src == cmyk) {
            // The expression prints 1 when pixel (5,5) has red above 0.8 and green below 0.25. The
            // margins allow for lossy coding and colour conversion, while inverted inks would turn
            // the red to cyan and fail.
            testing_support::RunProgramCapture({"/usr/bin/convert", out.string(), "-colorspace", "sRGB", "-format",
                                                "%[fx:p{5,5}.r>0.8&&p{5,5}.g<0.25]", "info:"},
                                               red);
            EXPECT_EQ(red, "1");
        }
    }
    // A source named with the same odd characters reads too.
    const fs::path odd = dir.path() / "名字 100% [1] * 'q' \"d\".png";
    // This file was written by the last case of the loop above, so that case must stay in the
    // table.
    Converter conv = NewConverter();
    EXPECT_TRUE(conv->Read(odd.c_str())) << conv->GetLastError();
    EXPECT_EQ(conv->GetInfo()->width, 32u);
}

TEST_F(ImgConvertTest, OutputsGetTheModeTheUmaskLeaves) {
    const fs::path src = Fixture("mode.png", {"-size", "20x20", "xc:red"});
    // Each expected mode is 0666 with the umask bits removed: 0666 without 022 is 0644, without
    // 002 it is 0664, and without 077 it is 0600.
    const struct {
        mode_t umask;
        mode_t want;
    } kCases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.umask));
        // The mask appears in decimal here, so 022 gives mode-18.jpg.
        const fs::path out = dir.path() / ("mode-" + std::to_string(c.umask) + ".jpg");
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // could otherwise leave the test with the changed mask in force.
        const mode_t old = ::umask(c.umask);
        Converter conv = NewConverter();
        const bool ok = conv->Read(src.c_str()) && conv->SetFormat("JPG") && conv->Write(out.c_str());
        ::umask(old);
        ASSERT_TRUE(ok) << conv->GetLastError();
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.want);
    }
}

// Run by the next test in a child that ends itself at the step of making the hidden output it
// was told.
TEST_F(ImgConvertTest, DISABLED_ChildWritesAnOutputByItsName) {
    const char* source = std::getenv("PELLORA_IMG_KILL_SOURCE");
    ASSERT_NE(source, nullptr) << "run by AKillAtAnyStepOfWritingAnOutputLeavesNothingAfterTheNextStart";
    // Has to come before the conversion, since the step to end at is reached while the output is
    // being written.
    testing_support::KillAtListingStepAsTold();
    // The result of the chain is dropped because the process is meant to end inside Write; the
    // parent judges the run by its status.
    Converter conv = NewConverter();
    (void)(conv->Read(source) && conv->SetFormat("JPG") && conv->Write(std::getenv("PELLORA_IMG_KILL_OUTPUT")));
}

// An output written by its name goes through a hidden file: a kill at any step of making it
// leaves nothing once the next start has cleaned up.
TEST_F(ImgConvertTest, AKillAtAnyStepOfWritingAnOutputLeavesNothingAfterTheNextStart) {
    const fs::path src = Fixture("kill.png", {"-size", "20x20", "xc:red"});
    for (const std::string step : {"file listed", "file named"}) {
        SCOPED_TRACE(step);
        const TempDir out;
        const TempDir cache;
        // The child gets a cache folder of its own. Since the kill variable is set, SetUpTestSuite
        // leaves XDG_CACHE_HOME alone, so what the child recorded is still there for the cleanup
        // below.
        const int status = RunProgram({"/usr/bin/env", "PELLORA_IMG_KILL_SOURCE=" + src.string(),
                                       "PELLORA_IMG_KILL_OUTPUT=" + (out.path() / "out.jpg").string(),
                                       "XDG_CACHE_HOME=" + cache.path().string(),
                                       std::string(testing_support::kKillAtVariable) + "=" + step,
                                       fs::read_symlink("/proc/self/exe").string(),
                                       "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=ImgConvertTest.DISABLED_ChildWritesAnOutputByItsName"});
        EXPECT_EQ(status, -1) << "the run ended before the step";  // ended by a signal

        // This process now takes on the child's cache folder and cleans up as the next start of
        // the program would. The previous value comes back at the end of the round.
        const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        win32::RemoveStaleScratch();
        // Hidden names are listed as well, so an abandoned temporary output would show up here.
        EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{});
    }
}

TEST_F(ImgConvertTest, AFifoNamedLikeAnImageIsRefusedWithoutBlocking) {
    // Opening a FIFO for reading normally waits until a writer appears, so a plain open would hang
    // on this file.
    const fs::path fifo = dir.path() / "x.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<const char*, std::function<bool(ImageConverter&)>>> kCalls = {
        {"Ping", [&](ImageConverter& c) { ImageInfo info; return c.Ping(&info, fifo.c_str(), 0, 0); }},
        {"Read", [&](ImageConverter& c) { return c.Read(fifo.c_str()); }},
    };
    for (const auto& [name, call] : kCalls) {
        SCOPED_TRACE(name);
        // The call runs on its own thread so that a hang can be noticed. The message is copied to
        // a string there because the converter is gone once the lambda returns.
        auto done = std::async(std::launch::async, [&call = call] {
            Converter conv = NewConverter();
            const bool ok = call(*conv);
            return std::make_pair(ok, std::string(conv->GetLastError()));
        });
        // The wait needs a limit, and a blocked open needs releasing: get() and the destructor of
        // this future would both wait for the thread without end.
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A writer that comes and goes lets the blocked open return.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "blocked on the FIFO";
        }
        const auto [ok, reason] = done.get();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reason.empty());
    }
}

// A cancel that comes while one long operation runs stops it there: ImageMagick gets no more
// rows to report once the monitor said stop. The colour reduction's dither cannot be stopped
// midway; it ends its one pass over the image instead of stalling on one pixel.
TEST_F(ImgConvertTest, ACancelStopsALongOperationInsideIt) {
    // Noise at this size keeps the load, resize and save busy long enough to report progress many
    // times.
    const fs::path src = Pillow("long.png", "Image.merge('RGB', [Image.effect_noise((12000, 800), 60)] * 3).save(out)");
    const struct {
        const char* what;
        int stage;
        const char* format;
        uint32_t targetSize;
        int64_t shareAfterCancel;  // at most 1/shareAfterCancel of all reports come after it
    } kCases[] = {
        {"load", 0, "PNG", 0, 4},
        {"resize", 2, "PNG", 0, 4},
        {"save", 1, "PNG", 0, 4},
        {"size search", 1, "JPG", 200000, 4},
        {"colour reduction", 3, "GIF", 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tags;
        std::vector<std::unique_ptr<RecordingMonitor>> monitors;
        Converter conv = NewConverter();
        // Every stage has a monitor, but only the target's callback cancels, so the other stages
        // run on until the target stops the chain.
        for (int stage = 0; stage < 5; ++stage) {
            monitors.push_back(std::make_unique<RecordingMonitor>(stage, tags));
            conv->SetMonitor(stage, monitors.back().get());
        }
        // The stage numbers run from 0 to 4 in this loop, so they serve directly as indexes into
        // the vector.
        RecordingMonitor& target = *monitors[c.stage];
        // ImageMagick's threads report concurrently.
        std::atomic<int64_t> total{0};
        std::atomic<int> afterCancel{0};
        target.onProgress = [&](int64_t done, int64_t all) {
            total = all;
            // The count comes before the flag is set, so the report that asks for the cancel is
            // not counted as one that came after it.
            if (target.cancelled) ++afterCancel;
            if (done > 0) target.cancelled = true;
        };
        const fs::path out = dir.path() / (std::string("long-out.") + c.format);
        // Stages before the target must succeed for it to be reached. The && chain then ends at
        // the cancelled call, so a cancelled load never gets as far as a resize.
        const bool ok = conv->Read(src.c_str()) && conv->SetFormat(c.format) && conv->Resize(6000, 400) &&
                        conv->SetQuality(90, c.format, c.targetSize) && conv->Write(out.c_str());
        EXPECT_FALSE(ok);
        // Too few reports would make the share below meaningless. With 400 reports and a share of
        // 4, fewer than 100 may follow the cancel.
        ASSERT_GT(total.load(), 100);
        EXPECT_LT(afterCancel.load(), total.load() / c.shareAfterCancel) << "of " << total.load();
        // A cancelled save may not leave a partial file under the output's name.
        EXPECT_FALSE(fs::exists(out));
    }
}

// A cancel during the search for a target size ends the search: no further pass over the image
// begins, however many qualities were left to try. Each pass starts its report at row 0.
TEST_F(ImgConvertTest, ACancelDuringTheSizeSearchBeginsNoFurtherPass) {
    const fs::path src = Pillow("search.png", "Image.merge('RGB', [Image.effect_noise((3000, 2000), 60)] * 3).save(out)");
    std::vector<std::string> tags;
    RecordingMonitor save(1, tags);
    int passes = 0;
    int passesAfterCancel = 0;
    save.onProgress = [&](int64_t done, int64_t) {
        // Only a report of row 0 marks the start of a pass; the rows after it are not counted.
        if (done != 0) return;
        ++passes;
        // Checked before the cancel is set on the next line, so the second pass, which triggers
        // the cancel, does not count as a later one.
        if (save.cancelled) ++passesAfterCancel;
        if (passes == 2) save.cancelled = true;  // while the second quality is tried
    };
    Converter conv = NewConverter();
    conv->SetMonitor(1, &save);
    const fs::path out = dir.path() / "search.jpg";
    ASSERT_TRUE(conv->Read(src.c_str()));
    ASSERT_TRUE(conv->SetFormat("JPG"));
    ASSERT_TRUE(conv->SetQuality(100, "JPG", 50000));  // seven passes to find the quality
    EXPECT_FALSE(conv->Write(out.c_str()));
    // Exactly two passes: fewer would mean that the search never got going, more that it went on
    // after the cancel.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(passesAfterCancel, 0);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace

// Takes what is left of ImageMagick's memory budget, as the pixel caches of other converters
// running at once do, and gives it back when it goes.
class HeldMemoryBudget {
public:
    // With a limit of 100 and 30 in use, it asks for 69, which brings the total to 99. The sizes
    // are unsigned, so the comparison with used + 1 also keeps the subtraction from wrapping when
    // nothing is left.
    HeldMemoryBudget() {
        const MagickCore::MagickSizeType limit = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
        const MagickCore::MagickSizeType used = MagickCore::GetMagickResource(MagickCore::MemoryResource);
        // A request is granted while the total stays below the limit.
        const MagickCore::MagickSizeType left = limit > used + 1 ? limit - used - 1 : 0;
        // The amount is recorded only when the request was granted, so the destructor gives back
        // exactly what was taken.
        if (left > 0 && MagickCore::AcquireMagickResource(MagickCore::MemoryResource, left) != MagickCore::MagickFalse) {
            m_held = left;
        }
    }
    ~HeldMemoryBudget() {
        if (m_held > 0) MagickCore::RelinquishMagickResource(MagickCore::MemoryResource, m_held);
    }
    // A copy would return the same amount a second time and upset ImageMagick's count.
    HeldMemoryBudget(const HeldMemoryBudget&) = delete;
    HeldMemoryBudget& operator=(const HeldMemoryBudget&) = delete;
    // Tests assert this first: if nothing was held, pixels would stay in memory and the disk path
    // would go untested.
    bool Holds() const { return m_held > 0; }

private:
    MagickCore::MagickSizeType m_held = 0;
};

TEST_F(ImgConvertTest, ScratchFilesGoOnlyIntoTheProcessScratchFolder) {
    const fs::path src = Fixture("scratch.png", {"-size", "640x480", "plasma:"});
    const fs::path tmp = fs::temp_directory_path();
    auto magickFilesIn = [](const fs::path& folder) {
        int n = 0;
        std::error_code ec;
        // The error_code form yields an empty range for a folder that does not exist, so the count
        // is 0 instead of an exception. rfind with position 0 tests for the prefix only.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            n += entry.path().filename().string().rfind("magick-", 0) == 0;
        }
        return n;
    };
    const fs::path scratch = win32::ProcessScratchDir();
    ASSERT_FALSE(scratch.empty());
    const fs::path magick = scratch / "magick";
    // The system's temporary folder may already hold such files from other processes, so only the
    // growth over this number counts.
    const int tmpBefore = magickFilesIn(tmp);
    int seenInScratch = 0;
    int seenInCache = 0;
    int seenInTmp = 0;
    std::vector<std::string> tags;
    RecordingMonitor save(1, tags);
    // Scratch files may be gone once the conversion ends, so the folders are sampled at each save
    // report and the highest count is kept.
    save.onProgress = [&](int64_t, int64_t) {
        seenInScratch = std::max(seenInScratch, magickFilesIn(magick));
        seenInCache = std::max(seenInCache, magickFilesIn(s_cache->path()));
        seenInTmp = std::max(seenInTmp, magickFilesIn(tmp) - tmpBefore);
    };
    // With the memory budget taken by others, the pixel cache is a scratch file.
    HeldMemoryBudget others;
    // The budget is taken before the converter reads anything, so its pixel cache cannot be placed
    // in memory first.
    ASSERT_TRUE(others.Holds());
    Converter conv = NewConverter();
    conv->SetMonitor(1, &save);
    ASSERT_TRUE(conv->Read(src.c_str()));
    ASSERT_TRUE(conv->SetFormat("JPG"));
    ASSERT_TRUE(conv->SetQuality(90, "JPG", 20000));
    ASSERT_TRUE(conv->Write((dir.path() / "scratch.jpg").c_str()));
    // Proves that scratch files were really made; without it the two zero checks would also pass
    // for a conversion done in memory.
    EXPECT_GT(seenInScratch, 0);
    EXPECT_EQ(seenInCache, 0);
    EXPECT_EQ(seenInTmp, 0);
}

// A JPEG is the same file whether its converter ran alone or while others held the memory budget.
TEST_F(ImgConvertTest, AJpegIsByteForByteTheSameAloneAndWhileOthersHoldTheMemory) {
    const fs::path src = Fixture("budget.png", {"-size", "400x300", "-seed", "3", "plasma:"});
    // One case encodes once at a fixed quality. The other searches for a quality that fits 15000
    // bytes, where a small difference in the pixels could change the choice.
    const struct {
        const char* what;
        int quality;
        uint32_t targetSize;
    } kCases[] = {{"quality", 80, 0}, {"target size", 95, 15000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each call uses a new converter, so no pixels or settings carry over from one run to the
        // next.
        auto encode = [&](const fs::path& out) {
            Converter conv = NewConverter();
            const bool ok = conv->Read(src.c_str()) && conv->SetFormat("JPG") &&
                            conv->SetQuality(c.quality, "JPG", c.targetSize) && conv->Write(out.c_str());
            EXPECT_TRUE(ok) << conv->GetLastError();
            return FileBytes(out);
        };
        const std::string alone = encode(dir.path() / "alone.jpg");
        std::string shared;
        {
            // The inner block limits how long the budget is held, so the next case's lone run has
            // the memory free again.
            HeldMemoryBudget others;
            ASSERT_TRUE(others.Holds());
            shared = encode(dir.path() / "shared.jpg");
        }
        // Two failed runs could give equal empty results, so the comparison only means something
        // when there are bytes.
        EXPECT_FALSE(alone.empty());
        EXPECT_EQ(alone.size(), shared.size());
        // Compared as a plain condition, so that a mismatch does not print the binary contents of
        // two files.
        EXPECT_TRUE(alone == shared);
    }
}

// Run by the next test in a child whose environment shrinks a lone conversion's budget: images
// that each need the disk cache are held by four converters at once, as four pool workers hold
// them, and all of them are written.
TEST_F(ImgConvertTest, DISABLED_ChildFourWorkersHoldLargeImagesAtOnce) {
    const char* source = std::getenv("PELLORA_IMG_BUDGET_SOURCE");
    ASSERT_NE(source, nullptr) << "run by FourWorkersEachGetALoneConversionsBudget";
    // The number of workers is announced before the first image is read, because the reads already
    // need the larger budget.
    SetMagickWorkers(4);
    std::vector<Converter> workers;
    // All four reads finish before the first write, and the vector keeps each converter alive, so
    // four pixel caches exist at the same time.
    for (int i = 0; i < 4; ++i) {
        workers.push_back(NewConverter());
        ASSERT_TRUE(workers.back()->Read(source)) << i << ": " << workers.back()->GetLastError();
    }
    // The writes go one by one while the other converters still hold their images.
    for (int i = 0; i < 4; ++i) {
        ImageConverter& conv = *workers[static_cast<size_t>(i)];
        const fs::path out = dir.path() / ("worker" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(conv.SetFormat("JPG") && conv.SetQuality(35, "JPG", 0) && conv.Write(out.c_str()))
            << i << ": " << conv.GetLastError();
    }
}

TEST_F(ImgConvertTest, FourWorkersEachGetALoneConversionsBudget) {
    // 2000 x 1500 needs about 23 MiB of pixel cache: beyond this memory and map budget, within the
    // disk budget once, not four times.
    const fs::path src = Fixture("large.jpg", {"-size", "2000x1500", "-seed", "5", "plasma:", "-quality", "92"});
    // 23 MiB is 8 bytes for each of 3,000,000 pixels. Memory and map together give 12 MiB, too
    // little for one image; 32 MiB of disk holds one, but four need about 92 MiB.
    const std::vector<std::string> limits = {"MAGICK_MEMORY_LIMIT=4MiB", "MAGICK_MAP_LIMIT=8MiB",
                                             "MAGICK_DISK_LIMIT=32MiB"};
    // A lone convert manages with that budget.
    std::vector<std::string> lone = {"/usr/bin/env"};
    lone.insert(lone.end(), limits.begin(), limits.end());
    lone.insert(lone.end(), {"/usr/bin/convert", src.string(), "-quality", "35", (dir.path() / "lone.jpg").string()});
    // A control run: if a single convert could not work within these limits, a failure of the
    // child would say nothing about sharing the budget between workers.
    ASSERT_EQ(RunProgram(lone), 0);

    // The limits travel in the environment of a new process, since ImageMagick has already been
    // set up in this one.
    std::vector<std::string> env = {"PELLORA_IMG_BUDGET_SOURCE=" + src.string()};
    env.insert(env.end(), limits.begin(), limits.end());
    ExpectChildPasses(env, "DISABLED_ChildFourWorkersHoldLargeImagesAtOnce");
}

// Run by the next test in a child under a file-size limit (SIGXFSZ ignored, so writes past it
// fail with EFBIG) and a budget that puts the image's pixels on the disk: the pixel cache that
// cannot grow is a full disk, not an image too large.
TEST_F(ImgConvertTest, DISABLED_ChildALargeImageUnderAFileSizeLimit) {
    const char* source = std::getenv("PELLORA_IMG_FSIZE_SOURCE");
    ASSERT_NE(source, nullptr) << "run by AFileSizeLimitFailsAsAFullDiskNotAsTooLarge";
    ::signal(SIGXFSZ, SIG_IGN);
    // 2 MiB, far below the pixel cache of about 23 MiB. The hard limit is lowered too, which is
    // final for an ordinary process, but this child needs no larger files afterwards.
    const rlimit limit{2 << 20, 2 << 20};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Converter conv = NewConverter();
    const fs::path out = dir.path() / "limited.jpg";
    const bool ok = conv->Read(source) && conv->SetFormat("JPG") && conv->SetQuality(35, "JPG", 0) &&
                    conv->Write(out.c_str());
    // The failure may come from any step of the chain, since the test fixes only its kind and
    // error and not the moment at which the cache is made.
    ASSERT_FALSE(ok);
    const ImgFailure failure = conv->GetLastFailure();
    EXPECT_EQ(failure.kind, ImgFailureKind::kOutputFile) << conv->GetLastError();
    EXPECT_EQ(failure.error, EFBIG) << conv->GetLastError();
}

TEST_F(ImgConvertTest, AFileSizeLimitFailsAsAFullDiskNotAsTooLarge) {
    const fs::path src = Fixture("large.jpg", {"-size", "2000x1500", "-seed", "5", "plasma:", "-quality", "92"});
    // No disk budget is passed here, so the size limit on files is what the pixel cache is meant
    // to run into.
    ExpectChildPasses({"PELLORA_IMG_FSIZE_SOURCE=" + src.string(), "MAGICK_MEMORY_LIMIT=4MiB", "MAGICK_MAP_LIMIT=8MiB"},
                      "DISABLED_ChildALargeImageUnderAFileSizeLimit");
}

// Run by the next test in a child under a file-size limit, as the previous one. Five converters
// held at once, as pool workers hold theirs, each meet the limit with their disk cache: every
// one fails as a full disk, also once the caches that could not grow have spent the disk budget.
// When they are gone and the limit is lifted, the same image converts.
TEST_F(ImgConvertTest, DISABLED_ChildManyLargeImagesUnderAFileSizeLimit) {
    const char* source = std::getenv("PELLORA_IMG_FSIZE_MANY_SOURCE");
    ASSERT_NE(source, nullptr) << "run by EveryCacheThatCannotGrowFailsAsAFullDisk";
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Keeps the soft limit as it was found, to be put back after the failures.
    const rlim_t unlimited = limit.rlim_cur;
    // Only the soft limit is lowered. A process may raise it again up to the hard limit without
    // privileges, which the last part of this test depends on.
    limit.rlim_cur = 2 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Two workers are announced but five converters are held, so the caches can outgrow the budget
    // meant for them.
    SetMagickWorkers(2);
    {
        std::vector<Converter> workers;
        // A failed converter stays in the vector, and with it whatever part of the disk budget it
        // has claimed, so later rounds meet a smaller remainder. They must still report EFBIG and
        // not an image that is too large.
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            workers.push_back(NewConverter());
            ImageConverter& conv = *workers.back();
            const fs::path out = dir.path() / ("limited" + std::to_string(i) + ".jpg");
            ASSERT_FALSE(conv.Read(source) && conv.SetFormat("JPG") && conv.Write(out.c_str()));
            const ImgFailure failure = conv.GetLastFailure();
            EXPECT_EQ(failure.kind, ImgFailureKind::kOutputFile) << conv.GetLastError();
            EXPECT_EQ(failure.error, EFBIG) << conv.GetLastError();
        }
    }
    // By now the inner block has destroyed all five converters, which gives their claims back
    // before the limit is lifted.
    limit.rlim_cur = unlimited;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // A new converter must succeed in the same process, which shows that the earlier failures left
    // no lasting claim on the budget.
    Converter conv = NewConverter();
    const fs::path out = dir.path() / "after.jpg";
    EXPECT_TRUE(conv->Read(source) && conv->SetFormat("JPG") && conv->Write(out.c_str())) << conv->GetLastError();
}

TEST_F(ImgConvertTest, EveryCacheThatCannotGrowFailsAsAFullDisk) {
    // At about 23 MiB each, two caches fit into the 64 MiB disk budget and a third would need 69
    // MiB, so the child's five converters go through both situations.
    const fs::path src = Fixture("large.jpg", {"-size", "2000x1500", "-seed", "5", "plasma:", "-quality", "92"});
    // Each cache that cannot grow keeps its share of this budget: the third finds it spent.
    ExpectChildPasses({"PELLORA_IMG_FSIZE_MANY_SOURCE=" + src.string(), "MAGICK_MEMORY_LIMIT=4MiB",
                       "MAGICK_MAP_LIMIT=8MiB", "MAGICK_DISK_LIMIT=64MiB"},
                      "DISABLED_ChildManyLargeImagesUnderAFileSizeLimit");
}
