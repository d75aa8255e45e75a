/*
 * Runs the converter with small Python scripts in place of img2pdf.py and checks what it makes of
 * their output lines, exit codes and files. WithScript() writes the script and builds the
 * converter, Output() puts an empty file where the PDF goes, and the run's progress, errors and
 * result end up in a RunRecord for the expectations. WithScript() has to come first, as
 * m_converter is empty until then. Most cases end with ExpectCleanedUp(), because a run must clear
 * its list file and the prepared images whether it succeeds, fails or is cancelled.
 */
#include "CImages2PdfConverter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConverterTestSupport.h"
#include "RuntimeDir.h"
#include "TempDir.h"
#include "TextConvert.h"

using image2pdf_testing::ConverterFixture;
using image2pdf_testing::Error;
using image2pdf_testing::RunRecord;

namespace {

namespace fs = std::filesystem;

// Every run here goes through a stand-in script on Debian's interpreter.
class CImages2PdfConverterTest : public ConverterFixture {
public:
    // A converter whose script is `body` (python, run as the script file itself).
    CImages2PdfConverter& WithScript(const std::string& body) {
        // The lines put before the body import os, sys and time and set `here` to the script's
        // folder, where bodies leave files for the test to read.
        m_scripts.WriteFile("img2pdf.py", "import os, sys, time\nhere = os.path.dirname(sys.argv[0])\n" + body + "\n");
        // Replaces the converter of an earlier call, so a reference returned before is no longer
        // valid after the next WithScript().
        m_converter = std::make_unique<CImages2PdfConverter>(PythonRuntimePaths{L"/usr/bin/python3", m_scripts.Wide()});
        return *m_converter;
    }
    // Empties the output on each call. In a loop over cases, a PDF written by one case therefore
    // cannot pass for the result of the next.
    fs::path Output() {
        const fs::path out = Work() / "out.pdf";
        m_work.WriteFile("out.pdf", "");
        return out;
    }
    fs::path Scripts() const { return m_scripts.path(); }

    // Nothing of the run is left: no list file in the scratch folder, no prepared copy.
    void ExpectCleanedUp() {
        EXPECT_EQ(ScratchRuns(), 0u);
        EXPECT_EQ(EntriesIn(PreparedDir()), 0u);
    }

    testing_support::TempDir m_scripts;
    std::unique_ptr<CImages2PdfConverter> m_converter;
};

// Writes a header and an end mark to the output path, the script's third argument. That is enough
// for the converter to accept the file as a PDF.
constexpr const char* kWritePdf = "open(sys.argv[3], 'wb').write(b'%PDF-1.4\\n%%EOF\\n')";

// Where this process's scratch folder goes under the runtime folder.
fs::path RuntimeScratchPlace() { return fs::path(win32::RuntimeDir()) / "scratch" / std::to_string(::getpid()); }

TEST_F(CImages2PdfConverterTest, ProgressLinesReportTheirImageAndOutOfRangeNumbersAreIgnored) {
    // Of these lines only three count: 3/5 is found behind other text, 5/5 follows in the same
    // write, and 1/5 is put together from two writes 0.2 seconds apart. Numbers 0 and 6 lie
    // outside 1 to 5, the long one fits no integer type, and the other two lack a number.
    auto& converter = WithScript(
        "def w(b): os.write(1, b)\n"
        "w(b'Current image[0/5]\\n')\n"
        "w(b'Current image[6/5]\\n')\n"
        "w(b'Current image[99999999999999999999/5]\\n')\n"
        "w(b'Current image[2/]\\nCurrent image[x/5]\\n')\n"
        "w(b'noise Current image[3/5]\\nCurrent image[5/5]\\n')\n"  // two in one chunk
        "w(b'Current ima')\n"
        "time.sleep(0.2)\n"
        "w(b'ge[1/5]\\n')\n" +
        std::string(kWritePdf));
    const RunRecord record = Run(converter, PrepareBlank(5), Output());
    EXPECT_TRUE(record.produced);
    EXPECT_TRUE(record.errors.empty());
    // Each image reaches 40 once and in list order, even image 2 (index 1), which no progress line
    // names.
    EXPECT_EQ(record.At(40), (std::vector<int>{0, 1, 2, 3, 4}));
    // Line numbers start at 1 and indexes at 0, so 3, 5 and 1 arrive as 2, 4 and 0, in the order
    // they were printed and not sorted.
    EXPECT_EQ(record.At(100), (std::vector<int>{2, 4, 0}));
    ExpectCleanedUp();
}

TEST_F(CImages2PdfConverterTest, TheExitAndTheOutputDecideTheResult) {
    // A run counts as produced only with exit code 0 and a PDF in the output; either one alone is
    // a failure. The error number is the script's exit code in general, -1 when it exited with 0
    // but left no PDF, and -3 when the output path or its disk is to blame. Exits 4 and 7 get
    // their own text only if a valid image number was printed.
    const struct {
        const char* name;
        std::string body;
        bool produced;
        std::vector<Error> errors;
    } kCases[] = {
        {"pdf written", kWritePdf, true, {}},
        {"exit 2", "sys.exit(2)", false, {{2, L"转换进程错误"}}},
        {"exit 0, output left empty", "pass", false, {{-1, L"转换进程错误"}}},
        {"exit 0, no pdf", "open(sys.argv[3], 'w').write('not a pdf')", false, {{-1, L"转换进程错误"}}},
        // A signal is never a success: 128 + SIGKILL.
        {"killed", std::string(kWritePdf) + "\nos.kill(os.getpid(), 9)", false, {{137, L"转换进程错误"}}},
        {"pdf, then exit 3", std::string(kWritePdf) + "\nsys.exit(3)", false, {{3, L"转换进程错误"}}},
        // The script could not write the PDF: the output path's failure.
        {"exit 6", "sys.exit(6)", false, {{-3, L"输出路径错误"}}},
        // No room for the PDF: the output's failure, named as a full disk.
        {"exit 9", "sys.exit(9)", false, {{-3, L"硬件(磁盘)存储空间不足"}}},
        // An image at fault, named by its last line: the reason goes with it.
        {"exit 4 naming image 2", "os.write(1, b'Failed image[2/2]\\n')\nsys.exit(4)", false, {{4, L"图片无法读取"}}},
        {"exit 7 naming image 1", "os.write(1, b'Failed image[1/2]\\n')\nsys.exit(7)", false,
         {{7, L"图片无法转换为PDF"}}},
        // A number outside the list names no image.
        {"exit 4 naming image 3", "os.write(1, b'Failed image[3/2]\\n')\nsys.exit(4)", false, {{4, L"转换进程错误"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto& converter = WithScript(c.body);
        const RunRecord record = Run(converter, PrepareBlank(2), Output());
        EXPECT_EQ(record.produced, c.produced);
        EXPECT_EQ(record.errors, c.errors);
        ExpectCleanedUp();
    }
}

TEST_F(CImages2PdfConverterTest, AFloodOfOutputIsReadWhileTheScriptRuns) {
    // Far more than a pipe holds: a runner that stopped reading would hang the script.
    auto& converter = WithScript(
        "chunk = b'x' * 65536 + b'\\n'\n"
        "for _ in range(200): os.write(1, chunk)\n"
        "os.write(1, b'Current image[1/1]\\n')\n" +
        std::string(kWritePdf));
    // The script writes 200 chunks of 65537 bytes, about 13 MB, before its progress line. That
    // line must still be recognised after such long lines of noise.
    const RunRecord record = Run(converter, PrepareBlank(1), Output());
    EXPECT_TRUE(record.produced);
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(record.At(100), (std::vector<int>{0}));
}

TEST_F(CImages2PdfConverterTest, ACancelWhileTheScriptSleepsKillsAndReapsIt) {
    // The script has begun its PDF under its temporary name when the cancel comes.
    auto& converter = WithScript(
        "import hashlib\n"
        "out = sys.argv[3]\n"
        "name = '.img2pdf-' + hashlib.md5(os.fsencode(os.path.basename(out))).hexdigest()[:16] + '.tmp'\n"
        "open(os.path.join(os.path.dirname(out), name), 'wb').write(b'%PDF-1.4 unfinished')\n"
        "open(os.path.join(here, 'pid'), 'w').write(str(os.getpid()))\n"
        "os.write(1, b'Current image[1/2]\\n')\n"
        "time.sleep(120)\n");
    // The script works out its temporary name by itself: the first 16 hex digits of the MD5 of the
    // output's file name, in the output's folder. ScriptTemporaryPath() has to arrive at the same
    // name, or the converter could not find the file to remove it.
    const std::wstring output = FromUtf8(Output().string());
    const fs::path unfinished = ToUtf8(CImages2PdfConverter::ScriptTemporaryPath(output));
    RunRecord record;
    image2pdf_testing::Record(converter, record);
    // Record() has already set the callbacks; this one is kept and called from the new one, so
    // progress is still recorded.
    const auto recordProgress = converter.onProgress;
    converter.onProgress = [&](double percent, int index, const std::wstring& path) {
        recordProgress(percent, index, path);
        // Passes over the 40 percent reports. The first 100 comes from the script's progress line,
        // which it prints after writing the unfinished PDF and its pid, so both files exist by the
        // time of the cancel.
        if (percent != 100) return;
        EXPECT_TRUE(fs::exists(unfinished));
        converter.cancelled = true;
    };
    // The script would sleep for 120 seconds, so a cancel that did not kill it would hold the test
    // up here.
    record.produced = converter.RunScript(PrepareBlank(2), output);
    EXPECT_FALSE(fs::exists(unfinished));

    EXPECT_FALSE(record.produced);
    EXPECT_EQ(record.errors, (std::vector<Error>{{-1, L"用户退出"}}));
    const int pid = std::stoi(testing_support::TempDir::ReadFile(Scripts() / "pid"));
    // Signal 0 sends nothing and only asks whether the process exists. An unreaped child would
    // still answer with 0, so ESRCH shows that it was both killed and waited for.
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);  // gone, not a zombie left to reap
    ExpectCleanedUp();
}

TEST_F(CImages2PdfConverterTest, ACancelBeforeTheStartReportsOnlyTheCancel) {
    auto& converter = WithScript("open(os.path.join(here, 'started'), 'w').write('yes')");
    // Set before the run, so the script must not even start: it would leave the file `started`
    // behind.
    converter.cancelled = true;
    const RunRecord record = Run(converter, PrepareBlank(3), Output());
    EXPECT_FALSE(record.produced);
    EXPECT_EQ(record.errors, (std::vector<Error>{{-1, L"用户退出"}}));
    EXPECT_TRUE(record.progress.empty());
    EXPECT_FALSE(fs::exists(Scripts() / "started"));
    ExpectCleanedUp();
}

TEST_F(CImages2PdfConverterTest, PathsReachTheScriptBareAndTheListIsUtf8LinesWithoutBom) {
    // The script copies the list and its arguments aside, because the list file itself is gone
    // when the run returns.
    auto& converter = WithScript(
        "import shutil\n"
        "shutil.copyfile(sys.argv[2], os.path.join(here, 'list.copy'))\n"
        "open(os.path.join(here, 'argv'), 'wb').write(b'\\0'.join(os.fsencode(a) for a in sys.argv))\n" +
        std::string(kWritePdf));
    // Blanks, quotes, percent signs and Chinese characters would come out changed if a path went
    // through a shell or a format string.
    const std::vector<std::string> names = {"a b.png", "引号\"'%s%%d.png", "中文 图片.jpg"};
    std::vector<std::wstring> prepared;
    std::string wantList;
    for (const auto& name : names) {
        prepared.push_back(FromUtf8(m_work.WriteFile("prepared/" + name, "x").string()));
        wantList += (PreparedDir() / name).string() + "\n";
    }
    fs::create_directories(Work() / "out \"dir\" %d");
    const fs::path output = Work() / "out \"dir\" %d" / "输出 'x' %s.pdf";
    m_work.WriteFile("out \"dir\" %d/输出 'x' %s.pdf", "");

    const RunRecord record = Run(converter, prepared, output);
    ASSERT_TRUE(record.produced);
    // An exact comparison: a byte order mark, a carriage return or a missing last line feed would
    // each make it fail.
    EXPECT_EQ(testing_support::TempDir::ReadFile(Scripts() / "list.copy"), wantList);

    std::vector<std::string> argv;
    std::string joined = testing_support::TempDir::ReadFile(Scripts() / "argv");
    size_t start = 0;
    // Splits at the zero bytes, which cannot occur in an argument. Three separators give three
    // pieces in the loop, and the fourth, with no zero after it, is added below.
    for (size_t zero; (zero = joined.find('\0', start)) != std::string::npos; start = zero + 1) {
        argv.push_back(joined.substr(start, zero - start));
    }
    argv.push_back(joined.substr(start));
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], (Scripts() / "img2pdf.py").string());
    EXPECT_EQ(argv[1], "CImages2Pdf");
    // Two levels up, because the list lies in a folder of its own run inside the scratch folder.
    EXPECT_EQ(fs::path(argv[2]).parent_path().parent_path(), ScratchFolder());
    EXPECT_EQ(fs::path(argv[2]).extension(), ".txt");
    EXPECT_EQ(argv[3], output.string());
    ExpectCleanedUp();
}

TEST_F(CImages2PdfConverterTest, FailuresBeforeAndAtTheStartAreReportedAndCleanedUp) {
    const struct {
        const char* name;
        // prepare runs before arrange, so a case can first make its images and then break
        // something the run needs.
        std::function<std::vector<std::wstring>(CImages2PdfConverterTest&)> prepare;
        std::function<void(CImages2PdfConverterTest&)> arrange;
        Error error;
    } kCases[] = {
        {"nothing prepared", [](auto&) { return std::vector<std::wstring>{}; }, [](auto&) {},
         {-1, L"处理图片失败"}},
        {"no interpreter", [](auto& t) { return t.PrepareBlank(2); },
         [](auto& t) {
             // This replaces the converter that WithScript() built, which is why the loop runs
             // *m_converter and does not hold on to the returned reference.
             t.m_converter = std::make_unique<CImages2PdfConverter>(
                 PythonRuntimePaths{FromUtf8((t.Work() / "none/python").string()), t.m_scripts.Wide()});
         },
         {-1, L"创建转换进程失败"}},
        // The interpreter itself refuses a script it cannot open.
        {"no script", [](auto& t) { return t.PrepareBlank(2); },
         [](auto& t) { fs::remove(t.Scripts() / "img2pdf.py"); }, {2, L"转换进程错误"}},
        {"a line feed in a name",
         [](auto& t) {
             // The list has one path per line, so this name would turn into two entries; the run
             // is refused before the script starts.
             return std::vector<std::wstring>{FromUtf8(t.m_work.WriteFile("prepared/a\nb.png", "x").string())};
         },
         [](auto&) {}, {-1, L"写入文件列表失败"}},
        {"files where the scratch folder and the temporary folder should be",
         [](auto& t) { return t.PrepareBlank(1); },
         [](auto& t) {
             // The path is taken first, then the folder is removed and a plain file put in its
             // place. The runtime folder and the temporary folder are blocked the same way, so
             // that no fallback is left to succeed.
             const fs::path scratch = ScratchFolder();
             win32::RemoveProcessScratch();
             std::ofstream(scratch) << "in the way";
             // The runtime folder, where the scratch goes when the cache has no room for it.
             std::ofstream(RuntimeScratchPlace()) << "in the way";
             fs::create_directories(t.TempFolder().parent_path());
             std::ofstream(t.TempFolder()) << "in the way";
         },
         {-1, L"创建临时目录失败"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WithScript(kWritePdf);
        const auto prepared = c.prepare(*this);
        c.arrange(*this);
        const RunRecord record = Run(*m_converter, prepared, Output());
        EXPECT_FALSE(record.produced);
        EXPECT_EQ(record.errors, (std::vector<Error>{c.error}));
        // The prepared images are removed even if the script never started.
        EXPECT_EQ(EntriesIn(PreparedDir()), 0u);
        std::error_code ec;
        // In the last case this path is a plain file, and it may not exist at all in others, so
        // entries are counted only if it is a folder.
        if (fs::is_directory(TempFolder(), ec)) {
            EXPECT_EQ(EntriesIn(TempFolder()), 0u);
        }
        fs::remove_all(TempFolder(), ec);
        // Files left in the scratch folder's places by the case above.
        for (const fs::path& place : {fs::path(win32::ScratchRoot()) / std::to_string(::getpid()), RuntimeScratchPlace()}) {
            // Only a plain file is removed, so a real scratch folder at either place is left for
            // the check below to look into.
            if (fs::is_regular_file(place, ec)) fs::remove(place, ec);
        }
        EXPECT_EQ(ScratchRuns(), 0u);
    }
}

TEST_F(CImages2PdfConverterTest, OnlyTheThreeStandardDescriptorsReachTheScript) {
    // Listing /proc/self/fd opens a descriptor of its own, which shows up in the list but is
    // closed once the listing is done. alive() drops it, so only descriptors the script really
    // holds are written down.
    auto& converter = WithScript(
        "def alive(fd):\n"
        "    try:\n"
        "        os.fstat(fd)\n"
        "        return True\n"
        "    except OSError:\n"
        "        return False\n"
        "fds = sorted(fd for fd in map(int, os.listdir('/proc/self/fd')) if alive(fd))\n"
        "open(os.path.join(here, 'fds'), 'w').write(' '.join(map(str, fds)))\n" +
        std::string(kWritePdf));
    // A descriptor of ours that is not closed on exec: the runner must still keep it from the child.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    const RunRecord record = Run(converter, PrepareBlank(1), Output());
    ::close(inherited);
    EXPECT_TRUE(record.produced);
    EXPECT_EQ(testing_support::TempDir::ReadFile(Scripts() / "fds"), "0 1 2");
    ExpectCleanedUp();
}

}  // namespace
