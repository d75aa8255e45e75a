// The preparation pass of the PDF assembly runner: temporary copies through the image library,
// on images made by ImageMagick.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CImage2PDFItem.h"
#include "CImages2PdfConverter.h"
#include "ConverterTestSupport.h"
#include "ImageFixtures.h"
#include "ImagePdfFixtures.h"
#include "ImgConverterSource.h"
#include "TextConvert.h"

using image2pdf_testing::ConverterFixture;
using image2pdf_testing::MakeImage;
using image2pdf_testing::RunRecord;

namespace {

namespace fs = std::filesystem;

// Reads the whole file unformatted, so whitespace and zero bytes come through unchanged. A file
// that cannot be opened gives an empty string rather than a test failure.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed probe is recorded with EXPECT, which does not stop the test. The caller still gets a
// size, starting from {0, 0}, and its own comparison runs as well.
PixelSize SizeOf(const std::wstring& image) {
    PixelSize size{0, 0};
    EXPECT_TRUE(CImage2PDFItem::ImageSizeProbe(image, size.width, size.height)) << ToUtf8(image);
    return size;
}

class ImagePreparationTest : public ConverterFixture {
public:
    // Sources go under Work()/src, apart from the temporary and scratch folders whose entries the
    // tests count, so a source is not mistaken for a leftover copy.
    fs::path Make(const std::string& name, const std::vector<std::string>& arguments) {
        return MakeImage(Work() / "src" / name, arguments);
    }
    // Runs the preparation pass alone, without the script. The result holds one path per image in
    // request order, or nothing at all if an image fails or the run is cancelled.
    std::vector<std::wstring> Prepare(const std::vector<fs::path>& images, int quality, bool uniform,
                                      RunRecord* record = nullptr) {
        Images2PdfRequest request;
        for (const auto& image : images) request.images.push_back(FromUtf8(image.string()));
        RunRecord local;
        // The record is attached before the pass because it is filled while the pass runs. A
        // caller that passes none gets the local one, which lives until PrepareImages has
        // returned.
        image2pdf_testing::Record(m_converter, record != nullptr ? *record : local);
        return m_converter.PrepareImages(request, quality, uniform);
    }
    // The runtime paths are left empty because these tests either call PrepareImages directly or
    // expect RunPython to end with a preparation error. The same converter serves all cases of one
    // test, while googletest builds a new fixture for the next test.
    CImages2PdfConverter m_converter{PythonRuntimePaths{}};
};

// The height is height * widest / width, cut to a whole number: 1000 * 1000 / 300 gives 3333. The
// product needs 64 bits, as 50000 * 50000 is 2,500,000,000 and an int ends at 2,147,483,647. The
// result {0, 0} means refused, which also covers a zero width and a height that rounds down to
// nothing, such as 1 * 10 / 3000.
TEST(ImagePreparationSizes, UniformWidthScalesTheHeightIn64BitsAndRefusesWhatIntCannotHold) {
    const struct {
        int64_t width, height, widest;
        PixelSize want;
    } kCases[] = {
        {800, 600, 800, {800, 600}},
        {400, 300, 800, {800, 600}},
        {300, 1000, 1000, {1000, 3333}},
        {1, 20000, 3000, {3000, 60000000}},
        {1, 50000, 50000, {0, 0}},  // 2.5e9 rows
        {0, 10, 10, {0, 0}},
        {3000, 1, 10, {0, 0}},  // under one row
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.widest));
        EXPECT_EQ(CImages2PdfConverter::UniformSize(c.width, c.height, c.widest), c.want);
    }
}

// The two TIFF spellings have ids of their own, 80 and 81, while jpg, jpeg and an empty extension
// share 32. A source without an extension is therefore written as a JPEG.
TEST(ImagePreparationFormats, TheCopyKeepsBmpPngTiffAndGifAndWritesEverythingElseAsJpeg) {
    const struct {
        const wchar_t* extension;
        int id;
    } kCases[] = {{L"bmp", 6}, {L"png", 62}, {L"tif", 80}, {L"tiff", 81}, {L"gif", 25},
                  {L"jpg", 32}, {L"jpeg", 32}, {L"", 32}};
    for (const auto& c : kCases) EXPECT_EQ(CImages2PdfConverter::FormatIdForExtension(c.extension), c.id);
}

// The image page's reasons, shared: what the image was at fault for names it; our own copy's
// write names none, and only a full disk says more than that the image could not be processed.
TEST(ImagePreparationFailures, EachKindGivesTheImagePagesReasonAndTheImageAtFault) {
    // The same errno can lead to different answers: EACCES on the source gives the permission
    // reason and blames the image, but EACCES on our own copy gives the general reason and blames
    // none. The kind has to be looked at before the error number.
    const struct {
        ImgFailureKind kind;
        int error;
        int code;
        const wchar_t* reason;
        int image;
    } kCases[] = {
        {ImgFailureKind::kSourceFile, ENOENT, -1, L"文件不存在：文件可能被删除/重命名/被移动到其他路径", 3},
        {ImgFailureKind::kSourceFile, EACCES, -1, L"权限不足", 3},
        {ImgFailureKind::kSourceFile, EIO, -1, L"文件路径过长或无法读取", 3},
        {ImgFailureKind::kUnsupported, 0, -1, L"不支持该文件格式", 3},
        {ImgFailureKind::kDamaged, 0, -1, L"图片解析异常，文件可能已损坏", 3},
        {ImgFailureKind::kTooLarge, 0, -1, L"图片尺寸过大，无法处理", 3},
        {ImgFailureKind::kOutputFile, ENOSPC, CImages2PdfConverter::kOutputPathCode, L"硬件(磁盘)存储空间不足", -1},
        {ImgFailureKind::kOutputFile, EACCES, -1, L"处理图片失败", -1},
        {ImgFailureKind::kOther, 0, -1, L"处理图片失败", 3},
    };
    for (const auto& c : kCases) {
        // Kind and errno are packed into one number for the trace. The errno values used are below
        // 1000, so the thousands give the kind and the rest the error.
        SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.error);
        // Each case passes 3 as the image's index. An expected 3 therefore means the index is
        // handed through, and -1 that it is dropped because the image is not to blame.
        const PreparationFailure got = CImages2PdfConverter::PreparationFailureOf({c.kind, c.error}, 3);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(got.image, c.image);
    }
}

TEST_F(ImagePreparationTest, CopiesAreNamedRandomlyWithTheLowerCaseExtensionAndKeepTheirSize) {
    // The names are awkward on purpose: upper-case extensions, a stem of 200 characters, and one
    // with a space, a percent sign, quotes and Chinese characters. None of this may show in the
    // copies' names except the extension, in lower case.
    const std::vector<fs::path> images = {
        Make("PHOTO.JPG", {"-size", "40x30", "xc:red"}),
        Make("scan.TIFF", {"-size", "20x50", "xc:blue"}),
        Make(std::string(200, 'x') + ".png", {"-size", "10x10", "xc:lime"}),
        Make("中 %\"'文.gif", {"-size", "12x8", "xc:white"}),
    };
    RunRecord record;
    const std::vector<std::wstring> copies = Prepare(images, 100, false, &record);
    ASSERT_EQ(copies.size(), images.size());
    const char* const kExtensions[] = {".jpg", ".tiff", ".png", ".gif"};
    for (size_t i = 0; i < copies.size(); ++i) {
        const fs::path copy = ToUtf8(copies[i]);
        // Each run has a folder of its own inside the scratch folder, and the copies lie directly
        // in it. The next check holds them all to the first copy's folder.
        EXPECT_EQ(copy.parent_path().parent_path(), ScratchFolder());
        EXPECT_EQ(copy.parent_path(), fs::path(ToUtf8(copies[0])).parent_path());
        EXPECT_EQ(copy.extension().string(), kExtensions[i]);
        // The stem has 16 characters whatever the source is called, so the 200-character name
        // cannot make the copy's path too long.
        EXPECT_EQ(copy.stem().string().size(), 16u) << copy;
        EXPECT_EQ(SizeOf(copies[i]), SizeOf(FromUtf8(images[i].string())));
    }
    // Both steps must list images 0 to 3 once each and in order, so a skipped, repeated or
    // reordered report fails here.
    EXPECT_EQ(record.At(10), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(record.At(30), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(record.errors.empty());
    // After a successful pass the copies are left on disk for the caller, so the test deletes them
    // itself.
    for (const auto& copy : copies) fs::remove(ToUtf8(copy));
}

// The widest image is 1000 pixels, so the first keeps its size and the others are enlarged:
// 300x1000 becomes 1000x3333 and 500x250 becomes 1000x500.
TEST_F(ImagePreparationTest, UniformWidthScalesEveryImageToTheWidestOne) {
    const std::vector<fs::path> images = {
        Make("a.png", {"-size", "1000x700", "xc:red"}),
        Make("b.jpg", {"-size", "300x1000", "xc:blue"}),
        Make("c.png", {"-size", "500x250", "xc:lime"}),
    };
    const std::vector<std::wstring> copies = Prepare(images, 100, true);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(SizeOf(copies[0]), (PixelSize{1000, 700}));
    EXPECT_EQ(SizeOf(copies[1]), (PixelSize{1000, 3333}));
    EXPECT_EQ(SizeOf(copies[2]), (PixelSize{1000, 500}));
    for (const auto& copy : copies) fs::remove(ToUtf8(copy));
}

TEST_F(ImagePreparationTest, AtLowerQualityACopyThatDidNotShrinkIsTheSourceItself) {
    // Already at quality 5: quality 50 makes it bigger. Noise at quality 100: 50 makes it smaller.
    const fs::path small = Make("small.jpg", {"-size", "64x64", "plasma:", "-quality", "5"});
    const fs::path noisy = Make("noisy.jpg", {"-size", "64x64", "xc:gray", "+noise", "Random", "-quality", "100"});
    const std::vector<std::wstring> copies = Prepare({small, noisy}, 50, false);
    ASSERT_EQ(copies.size(), 2u);
    // Comparing bytes and not just sizes shows that the source was taken over unchanged and not
    // encoded again.
    EXPECT_EQ(Bytes(ToUtf8(copies[0])), Bytes(small));
    EXPECT_LT(fs::file_size(ToUtf8(copies[1])), fs::file_size(noisy));
    for (const auto& copy : copies) fs::remove(ToUtf8(copy));
}

// A stand-in for the image library whose result is `bytes` long, all 'r'.
class SizedResultConverter : public ImageConverter {
public:
    explicit SizedResultConverter(size_t bytes) : m_bytes(bytes) {}
    void SetMonitor(int, IMonitorProgress*) override {}
    void SetOption(bool) override {}
    bool SetFormat(const char*) override { return true; }
    // Succeeds without opening the file and reports 64x64, so a test can use any bytes as its
    // photo.
    bool Read(const char*) override {
        m_info.width = 64;
        m_info.height = 64;
        return true;
    }
    bool Ping(ImageInfo*, const char*, int, int) override { return false; }
    // Puts exactly the chosen number of bytes at the path the preparation pass asked for, which
    // lets a test set the result's size to the byte.
    bool Write(const char* path) override {
        std::ofstream(path, std::ios::binary) << std::string(m_bytes, 'r');
        return true;
    }
    // Quality, resizing and density are accepted and ignored, so nothing the pass asks for can
    // change the size of the result.
    bool SetQuality(int, const char*, uint32_t) override { return true; }
    bool Resize(uint32_t, uint32_t) override { return true; }
    bool SetDensity(double, int) override { return true; }
    // The pointer leads into this object and is valid only as long as the converter lives.
    ImageInfo* GetInfo() override { return &m_info; }
    const char* GetLastError() override { return ""; }

private:
    size_t m_bytes;
    ImageInfo m_info;
};

// Below full quality a re-encoded copy is kept only when strictly smaller than its source;
// one byte more or the same size gives way to the source's own bytes.
TEST_F(ImagePreparationTest, ACopyIsKeptOnlyWhenAtLeastOneByteSmallerThanItsSource) {
    const std::string source(1000, 's');
    const fs::path image = m_work.WriteFile("src/photo.jpg", source);
    const struct {
        long delta;  // the result's size against the source's
        bool keepsResult;
    } kCases[] = {{-1, true}, {0, false}, {1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.delta);
        // The sum is done in signed numbers because delta can be negative: 1000 - 1 gives 999, and
        // only then is it turned into a size.
        const size_t bytes = static_cast<size_t>(static_cast<long>(source.size()) + c.delta);
        SetImgConverterSourceForTesting([bytes] { return new SizedResultConverter(bytes); });
        const std::vector<std::wstring> copies = Prepare({image}, 50, false);
        SetImgConverterSourceForTesting({});
        ASSERT_EQ(copies.size(), 1u);
        const std::string copy = Bytes(ToUtf8(copies[0]));
        const std::string want = c.keepsResult ? std::string(bytes, 'r') : source;
        EXPECT_EQ(copy.size(), want.size());
        // Compared inside EXPECT_TRUE so that a failure prints one letter, 's' or 'r', and not a
        // thousand bytes of each.
        EXPECT_TRUE(copy == want) << "the copy begins with '" << copy.substr(0, 1) << "'";
        // The path is the pass's own file even when the source's bytes won. Deleting it leaves the
        // source in place for the next case.
        fs::remove(ToUtf8(copies[0]));
    }
}

TEST_F(ImagePreparationTest, AnyFailureOrACancelLeavesNoCopyBehind) {
    // The width of 3000 matters for the strip: at a common width its 1x20000 becomes
    // 3000x60000000. That still fits an int, so UniformSize accepts it and the refusal has to come
    // from the image library.
    const fs::path good = Make("good.png", {"-size", "3000x10", "xc:red"});
    const fs::path strip = Make("strip.png", {"-size", "1x20000", "xc:blue"});
    // Wider than ImageMagick will make: written by python's zlib, one blue row.
    const fs::path huge = Work() / "src" / "huge.png";
    ASSERT_EQ(testing_support::RunProgram(
                  {"/usr/bin/python3", "-c",
                   "import struct, sys, zlib\n"
                   "w = 60000\n"
                   "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                   "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, 1, 8, 2, 0, 0, 0))\n"
                   "png += chunk(b'IDAT', zlib.compress(b'\\0' + b'\\0\\0\\xff' * w)) + chunk(b'IEND', b'')\n"
                   "open(sys.argv[1], 'wb').write(png)\n",
                   huge.string()}),
              0);
    // Not even measured: the list refuses it as unreadable.
    int32_t width = 0, height = 0;
    EXPECT_FALSE(CImage2PDFItem::ImageSizeProbe(FromUtf8(huge.string()), width, height));
    m_work.WriteFile("src/text.png", "not an image\n");
    const fs::path text = Work() / "src" / "text.png";
    const fs::path truncated = Make("whole.jpg", {"-size", "200x200", "plasma:"});
    const std::string bytes = Bytes(truncated);
    // The first third keeps the JPEG's beginning, so the file is still recognised as one and fails
    // only when its data ends early.
    m_work.WriteFile("src/cut.jpg", bytes.substr(0, bytes.size() / 3));
    const fs::path cut = Work() / "src" / "cut.jpg";
    const fs::path fifo = Work() / "src" / "pipe.png";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. Code that
    // simply opened it would hang the test instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CImage2PDFItem::ImageSizeProbe(FromUtf8(fifo.string()), width, height));

    // The good image comes first in each case, so work has already been done when the second one
    // fails. That is what makes the check for leftovers meaningful.
    const struct {
        const char* name;
        std::vector<fs::path> images;
        bool uniform;
    } kCases[] = {
        {"unreadable, measured", {good, text}, true},
        {"unreadable, copied", {good, text}, false},
        {"a truncated JPEG", {good, cut}, false},
        {"a strip scaled past the image library's cap", {good, strip}, true},
        {"an image beyond the image library's cap", {good, huge}, false},
        {"a FIFO named like an image", {good, fifo}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Prepare(c.images, 100, c.uniform).empty());
        EXPECT_EQ(EntriesIn(TempFolder()), 0u);
        EXPECT_EQ(ScratchRuns(), 0u);
    }
    // Set before the pass begins, and with only the good image in the list, so the empty result
    // can come from the cancel alone. The flag stays set, which is why this comes after the other
    // cases.
    m_converter.cancelled = true;
    EXPECT_TRUE(Prepare({good}, 100, false).empty());
    EXPECT_EQ(EntriesIn(TempFolder()), 0u);
}

// An image that cannot be prepared fails the run with the image page's reason for it, and names
// the image at fault; a cancel is still only a cancel.
TEST_F(ImagePreparationTest, AnImageThatCannotBePreparedFailsWithTheImagePagesReason) {
    const fs::path good = Make("good.png", {"-size", "30x20", "xc:red"});
    const std::string jpeg = Bytes(Make("whole.jpg", {"-size", "200x200", "plasma:"}));
    const fs::path cut = m_work.WriteFile("src/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    const std::string png = Bytes(Make("whole.png", {"-size", "200x200", "plasma:"}));
    const fs::path half = m_work.WriteFile("src/half.png", png.substr(0, png.size() / 2));
    const fs::path text = m_work.WriteFile("src/text.png", "not an image\n");
    const fs::path huge = Work() / "src" / "huge.png";
    // With 50000 x 50000 pixels, 2.5e9 in all, the image must be refused for its size and not
    // reported as damaged.
    ASSERT_TRUE(testing_support::MakeBlankPng(huge, 50000, 50000));
    const fs::path gone = Work() / "src" / "gone.png";  // listed, then deleted
    const fs::path fifo = Work() / "src" / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring damaged = L"图片解析异常，文件可能已损坏";
    const std::wstring tooLarge = L"图片尺寸过大，无法处理";
    const std::wstring missing = L"文件不存在：文件可能被删除/重命名/被移动到其他路径";
    // The faulty image is second in some cases and first in others, so a fixed index could not
    // pass. A deleted file is tried with and without the common width, because measuring meets it
    // before copying does and must give the same reason.
    const struct {
        const char* name;
        std::vector<fs::path> images;
        bool uniform;
        int atFault;
        std::wstring reason;
    } kCases[] = {
        {"a damaged JPEG", {good, cut}, false, 1, damaged},
        {"half a PNG", {good, half}, false, 1, damaged},
        {"text named .png", {text, good}, false, 0, damaged},
        {"50000 x 50000", {good, huge}, false, 1, tooLarge},
        {"deleted after adding", {good, gone}, false, 1, missing},
        {"deleted, measured for the common width", {good, gone}, true, 1, missing},
        {"a FIFO named like an image", {fifo}, false, 0, L"文件路径过长或无法读取"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Images2PdfRequest request;
        for (const auto& image : c.images) request.images.push_back(FromUtf8(image.string()));
        request.outputFile = FromUtf8((Work() / "out.pdf").string());
        request.uniformWidth = c.uniform ? 1 : 0;
        RunRecord record;
        image2pdf_testing::Record(m_converter, record);
        EXPECT_FALSE(m_converter.RunPython(request));
        // The whole list of errors is compared: a run reports one error, with code -1, however
        // many images it was given.
        EXPECT_EQ(record.errors, (std::vector<image2pdf_testing::Error>{{-1, c.reason}}));
        // The converter is reused from case to case, so each run must set this index anew: the
        // text file expects 0 right after a case that expected 1.
        EXPECT_EQ(m_converter.failedImage, c.atFault);
        EXPECT_EQ(ScratchRuns(), 0u);
    }
}

// A stand-in whose write fails as `failure` says.
class FailingWriteConverter : public SizedResultConverter {
public:
    // The size of 1 has no effect, since Write is replaced and creates no file. Read still
    // succeeds, so the run gets as far as writing before it fails.
    explicit FailingWriteConverter(ImgFailure failure) : SizedResultConverter(1), m_failure(failure) {}
    bool Write(const char*) override { return false; }
    ImgFailure GetLastFailure() override { return m_failure; }

private:
    ImgFailure m_failure;
};

// A copy that finds no room fails every row as the PDF's own full disk does (the output code,
// no image at fault); another failure to write our own copy is nothing the image could mend.
TEST_F(ImagePreparationTest, ACopyThatFindsNoRoomNamesAFullDiskAndNoImage) {
    const fs::path image = m_work.WriteFile("src/photo.jpg", "bytes");
    const std::wstring diskFull = L"硬件(磁盘)存储空间不足";
    // A full disk, a used-up quota and a file-size limit all count as no room and give the output
    // code. EIO stands for the other write errors, which keep -1 and the general reason.
    const struct {
        int error;
        int code;
        std::wstring reason;
    } kCases[] = {
        {ENOSPC, CImages2PdfConverter::kOutputPathCode, diskFull},
        {EDQUOT, CImages2PdfConverter::kOutputPathCode, diskFull},
        {EFBIG, CImages2PdfConverter::kOutputPathCode, diskFull},
        {EIO, -1, L"处理图片失败"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.error);
        const ImgFailure failure{ImgFailureKind::kOutputFile, c.error};
        SetImgConverterSourceForTesting([failure] { return new FailingWriteConverter(failure); });
        Images2PdfRequest request;
        request.images = {FromUtf8(image.string())};
        request.outputFile = FromUtf8((Work() / "out.pdf").string());
        RunRecord record;
        image2pdf_testing::Record(m_converter, record);
        EXPECT_FALSE(m_converter.RunPython(request));
        SetImgConverterSourceForTesting({});
        EXPECT_EQ(record.errors, (std::vector<image2pdf_testing::Error>{{c.code, c.reason}}));
        EXPECT_EQ(m_converter.failedImage, -1);
        EXPECT_EQ(ScratchRuns(), 0u);
    }
}

}  // namespace
