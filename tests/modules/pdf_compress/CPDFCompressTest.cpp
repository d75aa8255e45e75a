#include "CPDFCompress.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "GsTestSupport.h"
#include "GsWorkerProtocol.h"
#include "PdfFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Progress = std::tuple<double, int, int>;
using Report = std::tuple<int, std::wstring, std::wstring>;

// Everything the callbacks of one compressor said, and in which order ('p', 'e', 'f').
struct Outcome {
    std::vector<Progress> progress;
    std::vector<Report> errors;
    std::vector<Report> finishes;
    // One letter per call, so the sequence can be compared as a string: two pages, the closing 100
    // % and success read "pppf".
    std::string order;
};

// The callbacks hold a reference to the outcome, so it has to live as long as the compressor can
// still call them.
void Bind(CPDFCompress& compress, Outcome& outcome) {
    compress.onProgress = [&outcome](double percent, int page, int total) {
        outcome.progress.emplace_back(percent, page, total);
        outcome.order += 'p';
    };
    compress.onError = [&outcome](int code, std::wstring word, std::wstring path) {
        outcome.errors.emplace_back(code, word, path);
        outcome.order += 'e';
    };
    compress.onFinish = [&outcome](int code, std::wstring word, std::wstring path) {
        outcome.finishes.emplace_back(code, word, path);
        outcome.order += 'f';
    };
}

// The percent the driver computes: single precision, handed on as a double.
double Percent(int page, int total) {
    // The tests compare percentages for exact equality, so the division and the product must be
    // done in float as well. Page 1 of 12 in double precision would differ in its last digits and
    // fail.
    return static_cast<double>(static_cast<float>(page) / static_cast<float>(total) * 100.0f);
}

// Feeds scripted standard output to the compressor, as the worker's chunks would arrive.
class ScriptedCompress : public CPDFCompress {
public:
    void Feed(const std::vector<std::string>& chunks) {
        // Each chunk is a call of its own, because where a chunk begins decides whether a page
        // line is recognised.
        for (const auto& chunk : chunks) OnStdout(chunk);
    }
};

class CPDFCompressTest : public gs_test::FixtureSetTest {
protected:
    // Compresses a fixture into the test's own folder; the outcome of the callbacks.
    Outcome CompressInto(const fs::path& input, const fs::path& output, int level, int resolution, bool downsample) {
        // A new compressor for every run, so neither a page total nor a cancel flag carries over.
        // Compress returns only when the run is over, which makes the outcome complete on return.
        CPDFCompress compress;
        Outcome outcome;
        Bind(compress, outcome);
        compress.Compress(gs_test::Wide(input), gs_test::Wide(output), level, resolution, downsample);
        return outcome;
    }

    TempDir m_out;
};

TEST_F(CPDFCompressTest, ArgumentVectorForEveryLevel) {
    // The order matters as well as the content: the file is opened by the code after "-c", which
    // must come last. A percent sign in the output name is doubled, since Ghostscript would read a
    // single one as a page number template. Parentheses in the input name are escaped with a
    // backslash inside the PostScript string, but left as they are in the permission option.
    const std::vector<std::string> kExpected = {
        "ghostscript",
        "-sDEVICE=pdfwrite",
        "-dCompatibilityLevel=1.7",
        "",  // the preset, per level
        "-dCompressMode=3",
        "-dColorImageResolution=40",
        "-dGrayImageResolution=40",
        "-dNOPAUSE",
        "-dPreserveAnnots=false",
        "-dCompressPages=true",
        "-dCompressFonts=true",
        "-dDownsampleColorImages=true",
        "-dDownsampleGrayImages=true",
        "-dDownsampleMonoImages=true",
        "-sOutputFile=/out/r 100%%.pdf",
        "--permit-file-read=/in/中文 (1).pdf",
        "-c",
        "(/in/中文 \\(1\\).pdf) (r) file runpdf",
    };
    // Indexed by level: 1 to 4 have a preset each, while 0 and 5, on either side of that range,
    // both fall back to the default.
    const char* const kPresets[] = {"/default", "/screen", "/ebook", "/printer", "/prepress", "/default"};
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        std::vector<std::string> expected = kExpected;
        // Fills the slot left empty above; for level 2 it becomes "-dPDFSETTINGS=/ebook".
        expected[3] = std::string("-dPDFSETTINGS=") + kPresets[level];
        EXPECT_EQ(CPDFCompress::BuildArguments(L"/in/中文 (1).pdf", L"/out/r 100%.pdf", level, 40, true), expected);
    }
    // The other half of the options: another resolution, downsampling off and plain names that
    // need no escaping. The vector keeps its 18 entries, since switching off changes values and
    // drops nothing.
    const auto off = CPDFCompress::BuildArguments(L"/in/a.pdf", L"/out/b.pdf", 1, 150, false);
    ASSERT_EQ(off.size(), 18u);
    EXPECT_EQ(off[5], "-dColorImageResolution=150");
    EXPECT_EQ(off[6], "-dGrayImageResolution=150");  // bilevel images keep the preset's
    EXPECT_EQ(off[11], "-dDownsampleColorImages=false");
    EXPECT_EQ(off[12], "-dDownsampleGrayImages=false");
    EXPECT_EQ(off[13], "-dDownsampleMonoImages=false");
    EXPECT_EQ(off[14], "-sOutputFile=/out/b.pdf");
    EXPECT_EQ(off[15], "--permit-file-read=/in/a.pdf");
    EXPECT_EQ(off[17], "(/in/a.pdf) (r) file runpdf");
}

TEST_F(CPDFCompressTest, ProgressFromScriptedOutput) {
    // The total is announced in a chunk of its own, followed by one chunk per page, the usual
    // shape of Ghostscript's output.
    std::vector<std::string> twelve{"Processing pages 1 through 12.\n"};
    std::vector<Progress> twelveCalls;
    for (int page = 1; page <= 12; ++page) {
        twelve.push_back("Page " + std::to_string(page) + "\n");
        twelveCalls.emplace_back(Percent(page, 12), page, 12);
    }
    // A page line counts only at the start of a chunk and only once an earlier chunk gave the
    // total. A chunk that announces the total is used for that alone, so a page line behind it
    // yields no call. A page line whose number cannot be read reports page 0 and 0 %, while a bare
    // "Page" reports nothing.
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<Progress> calls;
        int total;
    } kCases[] = {
        {"twelve pages", twelve, twelveCalls, 12},
        {"page line after other text", {"Processing pages 1 through 4.\n", "Loading font\nPage 2\n"}, {}, 4},
        {"page line opening a chunk", {"Processing pages 1 through 4.\n", "Page 2\nLoading font\n"}, {{50.0, 2, 4}}, 4},
        {"any case", {"PROCESSING PAGES 1 THROUGH 4.", "PAGE 3"}, {{75.0, 3, 4}}, 4},
        {"no total yet", {"Page 1\n"}, {}, 0},
        {"total and page line in one chunk", {"Processing pages 1 through 2.\nPage 1\n"}, {}, 2},
        {"'through' without a number keeps the total",
         {"Processing pages 1 through 5.\n", "read through the file.\n", "Page 5\n"}, {{100.0, 5, 5}}, 5},
        {"too short for a page line", {"Processing pages 1 through 5.\n", "Page"}, {}, 5},
        {"page line without a number", {"Processing pages 1 through 5.\n", "Page x\n"}, {{0.0, 0, 5}}, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The total stays in the compressor between chunks, so each case needs its own to start
        // from 0.
        ScriptedCompress compress;
        Outcome outcome;
        Bind(compress, outcome);
        compress.Feed(c.chunks);
        EXPECT_EQ(outcome.progress, c.calls);
        EXPECT_EQ(compress.totalPages, c.total);
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_TRUE(outcome.finishes.empty());
    }
}

TEST_F(CPDFCompressTest, StdoutAnswersTheChunkLengthOrOneWhileCancelled) {
    ScriptedCompress compress;
    // The answer is the number of bytes taken: "Page 1\n" has 7. Once cancelled, the same text is
    // answered with 1.
    EXPECT_EQ(compress.OnStdout("Page 1\n"), 7);
    EXPECT_EQ(compress.OnStderr("warning\n"), 8);
    compress.cancel = true;
    EXPECT_EQ(compress.OnStdout("Page 1\n"), 1);
    EXPECT_EQ(compress.stdoutText, "");  // the compressor does not collect its output
}

TEST_F(CPDFCompressTest, RealRunReportsEveryPageThenSuccess) {
    const fs::path out = m_out.path() / "twelve.pdf";
    const Outcome outcome = CompressInto(Fixture("twelve.pdf"), out, 1, 72, false);
    std::vector<Progress> expected;
    for (int page = 1; page <= 12; ++page) expected.emplace_back(Percent(page, 12), page, 12);
    // Success adds a closing 100 % call after the one for page 12, so 12 pages give 13 progress
    // calls, the last two of them equal.
    expected.emplace_back(100.0, 12, 12);
    EXPECT_EQ(outcome.progress, expected);
    // Finish comes last and once; no progress may follow it.
    EXPECT_EQ(outcome.order, std::string(13, 'p') + "f");
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.finishes,
              (std::vector<Report>{{0, CPDFCompress::kWordSuccess, gs_test::Wide(Fixture("twelve.pdf"))}}));
    // Poppler reads the result independently of Ghostscript, so the count does not rest on the
    // program that wrote the file.
    EXPECT_EQ(gs_test::PopplerPageCount(out), 12);
}

TEST_F(CPDFCompressTest, OutputsOpenWithTheSourcesPageCount) {
    const struct {
        const char* name;
        int pages;
    } kCases[] = {{"text.pdf", 3}, {"many.pdf", 33}, {"photo.pdf", 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_out.path() / c.name;
        // The strongest of the quick settings, 40 dpi with downsampling: even here no page may get
        // lost.
        const Outcome outcome = CompressInto(Fixture(c.name), out, 1, 40, true);
        ASSERT_EQ(outcome.finishes.size(), 1u);
        EXPECT_EQ(std::get<0>(outcome.finishes[0]), 0);
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_EQ(gs_test::PopplerPageCount(out), c.pages);
    }
    // Only the photo file is held to a size, as its images are what the lower resolution shrinks:
    // it must fall below a tenth of the source.
    EXPECT_LT(fs::file_size(m_out.path() / "photo.pdf"), fs::file_size(Fixture("photo.pdf")) / 10);
}

TEST_F(CPDFCompressTest, StrongerSettingsNeverGiveLargerFiles) {
    // Strongest first: the custom 30 dpi, then the three quick levels.
    const struct {
        int resolution;
        bool downsample;
    } kSettings[] = {{30, true}, {40, true}, {72, false}, {150, false}};
    // Starting from 0 lets the first and strongest setting pass; from then on each size is the
    // lower bound for the next, weaker one.
    uintmax_t previous = 0;
    for (const auto& s : kSettings) {
        SCOPED_TRACE(s.resolution);
        const fs::path out = m_out.path() / ("photo-" + std::to_string(s.resolution) + ".pdf");
        const Outcome outcome = CompressInto(Fixture("photo.pdf"), out, 1, s.resolution, s.downsample);
        ASSERT_TRUE(outcome.errors.empty());
        // The trailer's ID is left out of the size, so it cannot tip a comparison between two
        // nearly equal files.
        const uintmax_t size = pdf_fixtures::SizeWithoutTrailerId(out);
        // Equal sizes are allowed, since a weaker setting need not add anything.
        EXPECT_GE(size, previous);
        previous = size;
    }
}

TEST_F(CPDFCompressTest, UnusableInputsFailAndLeaveNoOutput) {
    // Ghostscript returns 0 for the PDFs among them, writing blank pages.
    const struct {
        const char* name;
        int code;  // 0: Ghostscript's own error code
    } kCases[] = {{"encrypted.pdf", CPDFCompress::kNoPagesCode},
                  {"truncated.pdf", CPDFCompress::kPageErrorCode},
                  {"cut-early.pdf", CPDFCompress::kNoPagesCode},
                  {"empty.pdf", CPDFCompress::kNotPdfCode},
                  {"fake.pdf", CPDFCompress::kNotPdfCode}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_out.path() / c.name;
        // The output exists as an empty file before the run, so its absence at the end shows that
        // the compressor removed it, not merely that nothing was written.
        ASSERT_TRUE(pdf_fixtures::WriteBytes(out, ""));  // the reserved name
        const Outcome outcome = CompressInto(Fixture(c.name), out, 1, 72, false);
        ASSERT_EQ(outcome.errors.size(), 1u);
        // The path handed to the callback is the source, not the output, so the caller can tell
        // which file failed.
        const auto& [code, word, path] = outcome.errors[0];
        EXPECT_EQ(word, CPDFCompress::kWordFailure);
        EXPECT_EQ(path, gs_test::Wide(Fixture(c.name)));
        if (c.code == 0) {
            EXPECT_LT(code, 0);
            // Keeps Ghostscript's own negative codes apart from the lower code that stands for a
            // lost worker.
            EXPECT_GT(code, gsworker::kWorkerLost);
        } else {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_TRUE(outcome.finishes.empty());
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CPDFCompressTest, MissingInputIsAnInputError) {
    const fs::path in = m_out.path() / "missing.pdf";
    const fs::path out = m_out.path() / "reserved.pdf";
    ASSERT_TRUE(pdf_fixtures::WriteBytes(out, ""));
    const fs::path fifo = m_out.path() / "fifo.pdf";
    // Opening a FIFO for reading normally blocks until someone writes to it. Nobody does here, so
    // the input has to be refused by its kind, or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& input : {in, m_out.path(), fifo}) {  // nothing there, a folder, a FIFO
        const Outcome outcome = CompressInto(input, out, 1, 72, false);
        // An input error has its own word and the code -1. It is found before the output is
        // touched, which is why the reserved file is still there afterwards.
        EXPECT_EQ(outcome.errors, (std::vector<Report>{{-1, CPDFCompress::kWordInputError, gs_test::Wide(input)}}));
        EXPECT_TRUE(outcome.finishes.empty());
        EXPECT_TRUE(fs::exists(out));  // the mission removes its reserved name itself
    }
}

TEST_F(CPDFCompressTest, SourcesThatAreNoPdfFailWithoutStartingGhostscript) {
    TempDir in;
    // A real PDF, used whole and with blanks put in front of it.
    const std::string pdf = pdf_fixtures::ReadBytes(Fixture("text.pdf"));
    // Ghostscript takes a file for PostScript when, past its leading blanks, it opens with "%!"
    // or "%%", has no "%PDF-" in the next 1,023 bytes, or has "%!PS" before it.
    const struct {
        // The window is tested to the byte. With 1019 blanks the five-byte signature fills bytes
        // 1020 to 1024 and is accepted; one more blank moves its end to 1025 and it is refused. "{
        // } loop" with its line end and 1010 blanks also makes 1019 bytes, yet that file is
        // refused, because it opens with other text. A zero byte counts among the leading blanks.
        const char* name;
        std::string bytes;
        bool isPdf;
    } kCases[] = {
        {"endless.pdf", "%!PS\n{ } loop\n", false},
        {"endless with a PDF comment.pdf", "%!PS\n% %PDF-1.4\n{ } loop\n", false},
        {"comments first.pdf", "%%Title: a program\n%PDF-1.4\n", false},
        {"blanks, then a program.pdf", std::string(1, '\0') + "\n\t\r\f %!\n%PDF-1.4\n", false},
        {"a program's header after other text.pdf", "text %!PS-Adobe-3.0\n%PDF-1.4\n", false},
        {"endless, the signature past Ghostscript's look.pdf", "{ } loop\n" + std::string(1010, ' ') + "%PDF-1.7\n",
         false},
        {"empty.pdf", "", false},
        {"letter.pdf", "Dear reader,\n%PDF- is not at the start of this letter.\n" + std::string(1100, ' '), true},
        {"late.pdf", std::string(1020, ' ') + "%PDF-1.7\n", false},  // the signature ends past the window
        {"just in time.pdf", std::string(1019, ' ') + "%PDF-1.7\n", true},
        {"blanks before a PDF.pdf", "\n \t" + pdf, true},
        {"a PDF naming a program after its signature.pdf", "%PDF-1.4\n%!PS\n", true},
        {"plain.pdf", pdf, true},
    };
    const fs::path started = in.path() / "started";
    std::string records;
    // The only record is a result of -100, so a source that passes the check ends in that code and
    // cannot be confused with one refused beforehand.
    gsworker::AppendRecord(records, gsworker::kResultRecord, gsworker::ResultPayload(-100));
    // Declared outside the loop so that it stays in place of the real worker for every case.
    const gs_test::StandInWorker worker(records, "touch '" + started.string() + "'");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A marker from the case before would make a refused source look as if it had been
        // started.
        fs::remove(started);
        ASSERT_TRUE(pdf_fixtures::WriteBytes(in.path() / c.name, c.bytes));
        const fs::path out = m_out.path() / c.name;
        const Outcome outcome = CompressInto(in.path() / c.name, out, 1, 72, false);
        const int code = c.isPdf ? -100 : CPDFCompress::kNotPdfCode;
        EXPECT_EQ(outcome.errors, (std::vector<Report>{{code, CPDFCompress::kWordFailure, gs_test::Wide(in.path() / c.name)}}));
        // The code alone would not prove that nothing was launched; the missing marker does.
        EXPECT_EQ(fs::exists(started), c.isPdf);
        EXPECT_FALSE(fs::exists(out));
    }
}

// Whatever reaches Ghostscript goes to its PDF interpreter, even a source whose head reads as
// PostScript: the run ends by itself with no pages. A run still going at the tests' deadlock
// guard is stopped, so that a program Ghostscript ran fails the test instead of hanging it.
TEST_F(CPDFCompressTest, GhostscriptReadsTheSourceOnlyAsAPdf) {
    TempDir in;
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"endless.pdf", "%!PS\n{ } loop\n"},
        {"endless with a PDF comment.pdf", "%!PS\n% %PDF-1.4\n{ } loop\n"},
        {"endless, the signature past Ghostscript's look.pdf", "{ } loop\n" + std::string(1010, ' ') + "%PDF-1.7\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path source = in.path() / c.name;
        ASSERT_TRUE(pdf_fixtures::WriteBytes(source, c.bytes));
        // The arguments are run directly, without Compress and its look at the head of the file,
        // so only the way Ghostscript is told to open the source is tested.
        const std::vector<std::string> arguments = CPDFCompress::BuildArguments(
            gs_test::Wide(source), gs_test::Wide(m_out.path() / c.name), 1, 72, false);
        // Holds pointers into the strings of `arguments`, which therefore must stay unchanged
        // until the run has ended.
        std::vector<const char*> argv;
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        CGhostScriptOperation operation;
        // Run blocks, so it gets a thread of its own and this one is free to watch the time.
        auto run = std::async(std::launch::async, [&] { return operation.Run(argv); });
        // Noted before any cancelling, because a run that was stopped would otherwise look like
        // one that ended by itself.
        const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // Run clears the flag as it starts: set it until the run has ended.
        while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) operation.cancel = true;
        const int code = run.get();
        EXPECT_TRUE(ended) << "Ghostscript ran the source as a program";
        // A source without pages still returns 0, so the code says nothing about success here; the
        // printed text below does.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(operation.stdoutText.find("Processing pages"), std::string::npos);
        EXPECT_NE(operation.stdoutText.find("No pages will be processed"), std::string::npos) << operation.stdoutText;
    }
}

TEST_F(CPDFCompressTest, ExistingOutputIsDeletedBeforeGhostscriptWrites) {
    // Written in place, the old file would change under its other name, or a link's target
    // would change or come into being.
    enum class Kind { kHardLink, kSymbolicLink, kDanglingLink };
    // Three ways in which the output name can lead to another file. For the dangling link that
    // other file is deliberately not created.
    for (const Kind kind : {Kind::kHardLink, Kind::kSymbolicLink, Kind::kDanglingLink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir dir;
        const fs::path other = dir.path() / "other.pdf";
        const fs::path out = dir.path() / "out.pdf";
        if (kind != Kind::kDanglingLink) {
            ASSERT_TRUE(pdf_fixtures::WriteBytes(other, "old contents"));
        }
        // Both calls make `out` a second way to `other`; a symbolic link may point at a name that
        // does not exist, a hard link may not.
        kind == Kind::kHardLink ? fs::create_hard_link(other, out) : fs::create_symlink(other, out);
        const Outcome outcome = CompressInto(Fixture("text.pdf"), out, 1, 72, false);
        ASSERT_EQ(outcome.finishes.size(), 1u);
        EXPECT_EQ(std::get<0>(outcome.finishes[0]), 0);
        // Writing through the dangling link would have created its target.
        if (kind == Kind::kDanglingLink) {
            EXPECT_FALSE(fs::exists(other));
        } else {
            EXPECT_EQ(pdf_fixtures::ReadBytes(other), "old contents");
        }
        // The name must now belong to a plain new file holding the result and no longer be the
        // link.
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(gs_test::PopplerPageCount(out), 3);
    }
}

TEST_F(CPDFCompressTest, AwkwardNamesOnBothSides) {
    TempDir in;
    const std::string source = pdf_fixtures::ReadBytes(Fixture("text.pdf"));
    // The same awkward name is used for source and output, so quoting has to work for the input
    // string, the read permission and the output option alike.
    for (const char* name : gs_test::kAwkwardNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pdf_fixtures::WriteBytes(in.path() / name, source));
        const fs::path out = m_out.path() / name;
        const Outcome outcome = CompressInto(in.path() / name, out, 1, 72, false);
        ASSERT_EQ(outcome.finishes.size(), 1u);
        EXPECT_EQ(std::get<0>(outcome.finishes[0]), 0);
        EXPECT_EQ(gs_test::PopplerPageCount(out), 3);
        // The source must come out byte for byte as it went in.
        EXPECT_EQ(pdf_fixtures::ReadBytes(in.path() / name), source);
    }
    // Nothing but the named outputs was written (no "rep1.pdf" from a page template).
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_out.path())) files += entry.is_regular_file() ? 1 : 0;
    // The folder starts empty, so one file per name means that no output was split into several
    // files or landed under a changed name.
    EXPECT_EQ(files, std::size(gs_test::kAwkwardNames));
}

TEST_F(CPDFCompressTest, OutputThatIsTheSourceIsRefused) {
    const fs::path file = m_out.path() / "self.pdf";
    fs::copy_file(Fixture("text.pdf"), file);
    const fs::path alias = m_out.path() / "alias.pdf";
    // A hard link has a different path but is the same file, so comparing the names would not find
    // it; the files themselves have to be compared.
    fs::create_hard_link(file, alias);
    const std::string before = pdf_fixtures::ReadBytes(file);
    for (const fs::path& output : {file, alias}) {
        const Outcome outcome = CompressInto(file, output, 1, 72, false);
        EXPECT_EQ(outcome.errors,
                  (std::vector<Report>{{CPDFCompress::kOutputIsSourceCode, CPDFCompress::kWordFailure, gs_test::Wide(file)}}));
        // The refusal must come before the step that deletes an existing output, or the source
        // would lose its name before it was read.
        EXPECT_EQ(pdf_fixtures::ReadBytes(file), before);
        EXPECT_TRUE(fs::exists(alias));
    }
}

// One chunk of Ghostscript's output as the worker passes it on: standard output unless made
// by Err.
struct Chunk {
    // Both constructors are implicit so that the tables can mix literals and strings. With the
    // string one alone, a literal in a chunk list would need two user-defined conversions, which
    // C++ does not chain.
    Chunk(const char* text) : text(text) {}  // NOLINT: a plain text is standard output
    Chunk(std::string text) : text(std::move(text)) {}  // NOLINT
    static Chunk Err(std::string text) {
        Chunk chunk(std::move(text));
        chunk.type = gsworker::kStderrRecord;
        return chunk;
    }
    std::string text;
    char type = gsworker::kStdoutRecord;
};

TEST_F(CPDFCompressTest, DamagedPageContentFailsWhileARepairedTableDoesNot) {
    // Ghostscript 10 returns 0 for all four and prints no "Page drawing error": the damage
    // shows only in the list of errors it met.
    const struct {
        const char* name;
        int code;  // 0: success
    } kCases[] = {{"pages.pdf", 0},
                  {"garbled-content.pdf", CPDFCompress::kPageErrorCode},
                  {"cut-content.pdf", CPDFCompress::kPageErrorCode},
                  {"broken-xref.pdf", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_out.path() / c.name;
        // The output is not reserved beforehand here, so a failing case must delete what
        // Ghostscript itself wrote.
        const Outcome outcome = CompressInto(Fixture(c.name), out, 1, 72, true);
        if (c.code != 0) {
            EXPECT_EQ(outcome.errors,
                      (std::vector<Report>{{c.code, CPDFCompress::kWordFailure, gs_test::Wide(Fixture(c.name))}}));
            EXPECT_TRUE(outcome.finishes.empty());
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_TRUE(outcome.errors.empty());
        ASSERT_EQ(outcome.finishes.size(), 1u);
        EXPECT_EQ(std::get<0>(outcome.finishes[0]), 0);
        EXPECT_EQ(gs_test::PopplerPageCount(out), 2);
        // A page count of 2 would also hold if the repair had lost text, so a line from the end of
        // page 2 is looked for.
        EXPECT_NE(gs_test::PopplerPageText(out, 1).find("Page 2 line 29"), std::string::npos);  // the whole last page
    }
}

// A stand-in worker that writes the given output file (when `output` is set) and replays the
// chunks and the result (when set) as the real worker would pass them on.
class ScriptedWorker : public gs_test::StandInWorker {
public:
    // An output that is not set writes nothing at all, while an empty string still creates an
    // empty file. The text is passed as an argument to printf, so its percent sign is not taken as
    // a format. It stands between single quotes and therefore must not contain one.
    ScriptedWorker(const std::vector<Chunk>& chunks, std::optional<int> result, std::optional<std::string> output)
        : StandInWorker(Records(chunks, result), output ? "printf '%s' '" + *output + "' > \"$out\"" : "") {}

private:
    // Keeps the chunks in order and puts the result last. Without a result the stream simply
    // stops, as when a worker dies.
    static std::string Records(const std::vector<Chunk>& chunks, std::optional<int> result) {
        std::string records;
        for (const auto& chunk : chunks) gsworker::AppendRecord(records, chunk.type, chunk.text);
        if (result) gsworker::AppendRecord(records, gsworker::kResultRecord, gsworker::ResultPayload(*result));
        return records;
    }
};

TEST_F(CPDFCompressTest, OutcomeFollowsWhatGhostscriptSaid) {
    // Two pages are announced in most cases, so a run counts as complete only after page 2 was
    // reported.
    const std::string announce2 = "Processing pages 1 through 2.\n";
    // Ghostscript 10 lists the errors it met in the file once, on standard error, as the file
    // closes; a garbled content stream shows only there.
    const std::string errorsHead = "\nThe following errors were encountered at least once while processing this file:\n";
    const std::string repairedTail = "\n   **** This file had errors that were repaired or ignored.\n";
    const struct {
        // Which listed errors fail a run is told by name: a bad token or a stream that cannot be
        // read does, while a missing endobj or a repaired file does not. The list ends before the
        // closing "****" lines, so the same words further down are ignored. Lines that belong to a
        // list of warnings are not held against the file either.
        const char* what;
        // Several cases cut a message in the middle, such as "Page dra" and "wing error
        // occurred.", so the text has to be searched across chunk borders and on both streams.
        std::vector<Chunk> chunks;
        // A result of 0 is not enough for success: the pages, the messages and the output are
        // judged too. A missing result means the worker was lost.
        std::optional<int> result;
        std::optional<std::string> output;  // what the stand-in writes to the output file
        // A negative result is normally passed on as it is, -100 staying -100. A write error seen
        // in the text goes first: there the result -12 is reported as kOutputWriteCode.
        int code;                           // 0: success
    } kCases[] = {
        {"all pages", {"GPL Ghostscript\n", announce2, "Page 1\n", "Page 2\n"}, 0, "%PDF-", 0},
        {"page error split over two chunks",
         {announce2, "Page 1\n", "   **** Error: Page dra", "wing error occurred.\n", "Page 2\n"}, 0, "%PDF-",
         CPDFCompress::kPageErrorCode},
        {"last page never reached", {announce2, "Page 1\n"}, 0, "%PDF-", CPDFCompress::kPageErrorCode},
        {"no page total", {"   No pages will be processed (FirstPage > LastPage).\n"}, 0, "%PDF-",
         CPDFCompress::kNoPagesCode},
        {"empty output", {announce2, "Page 1\n", "Page 2\n"}, 0, "", CPDFCompress::kNoPagesCode},
        {"no output", {announce2, "Page 1\n", "Page 2\n"}, 0, std::nullopt, CPDFCompress::kNoPagesCode},
        {"Ghostscript error", {announce2, "Page 1\n"}, -100, "%PDF-", -100},
        {"no result record", {announce2, "Page 1\n", "Page 2\n"}, std::nullopt, "%PDF-", gsworker::kWorkerLost},
        {"content errors listed on standard error",
         {announce2, "Page 1\n", "Page 2\n",
          Chunk::Err(errorsHead + "\tmissing white space after number\n\terror executing PDF token\n" + repairedTail)},
         0, "%PDF-", CPDFCompress::kPageErrorCode},
        {"a stream error listed among repairs, split over chunks",
         {announce2, "Page 1\n", "Page 2\n", Chunk::Err("\nThe following errors were enc"),
          Chunk::Err("ountered at least once while processing this file:\n\tPDF file was repaired\n\terror rea"),
          Chunk::Err("ding a stream\n" + repairedTail)},
         0, "%PDF-", CPDFCompress::kPageErrorCode},
        {"content error listed on standard output, last line unfinished",
         {announce2, "Page 1\n", "Page 2\n", errorsHead + "\terror reading a stream"}, 0, "%PDF-",
         CPDFCompress::kPageErrorCode},
        {"only a repaired cross-reference table",
         {announce2, "Page 1\n", "Page 2\n",
          Chunk::Err(errorsHead + "\tobject lacks an endobj\n\tPDF file was repaired\n" + repairedTail)},
         0, "%PDF-", 0},
        {"only warnings",
         {announce2, "Page 1\n", "\tbadly escaped name\n", "Page 2\n",
          Chunk::Err("\nThe following warnings were encountered at least once while processing this file:\n"
                     "\tbadly escaped name\n" + repairedTail)},
         0, "%PDF-", 0},
        {"a write error as the output closes",
         {announce2, "Page 1\n", "Page 2\n", Chunk::Err("GPL Ghostscript 10.00.0: ERROR: ioerror (-12) on closing pdfwrite device.\n")},
         0, "%PDF-", CPDFCompress::kOutputWriteCode},
        {"a write error on standard output, split over chunks",
         {announce2, "Page 1\n", "Error: /ioer", "ror in --showpage--\n", "Page 2\n"}, 0, "%PDF-",
         CPDFCompress::kOutputWriteCode},
        {"a write error and Ghostscript's own code", {announce2, "Page 1\n", Chunk::Err("Error: /ioerror\n")}, -12, "%PDF-",
         CPDFCompress::kOutputWriteCode},
        {"an error-like name after the list has ended",
         {announce2, "Page 1\n", "Page 2\n",
          Chunk::Err(errorsHead + "\tPDF file was repaired\n\n   **** The file was produced by: \n"
                                  "   **** >>>> a producer\n\terror reading a stream <<<<\n")},
         0, "%PDF-", 0},
    };
    const fs::path out = m_out.path() / "out.pdf";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and gone at the end of the round, so the next case cannot replay
        // these records.
        ScriptedWorker worker(c.chunks, c.result, c.output);
        const Outcome outcome = CompressInto(Fixture("text.pdf"), out, 1, 72, false);
        if (c.code == 0) {
            EXPECT_TRUE(outcome.errors.empty());
            // Two page calls, the closing 100 % and the finish.
            EXPECT_EQ(outcome.order, "pppf");
            EXPECT_EQ(outcome.progress.back(), Progress(100.0, 2, 2));
            EXPECT_EQ(pdf_fixtures::ReadBytes(out), "%PDF-");
            continue;
        }
        // Comparing the whole list also proves that a case with two reasons to fail is reported
        // only once.
        EXPECT_EQ(outcome.errors,
                  (std::vector<Report>{{c.code, CPDFCompress::kWordFailure, gs_test::Wide(Fixture("text.pdf"))}}));
        EXPECT_TRUE(outcome.finishes.empty());
        EXPECT_FALSE(fs::exists(out));
    }
}

// A compression of many large image pages, stopped once it reports its first page.
class CPDFCompressLongRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tests need the built worker process, as one of them looks for it among the child
        // processes and kills it.
        gs_test::UseBuiltWorker();
        s_dir = std::make_unique<TempDir>();
        // Two hundred pages leave plenty of work after the first one, so the run is still going
        // when a test interferes. The file is made once and shared by both tests.
        ASSERT_TRUE(pdf_fixtures::MakeLongPdf(s_dir->path() / "long.pdf", 200));
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // Starts the compression on a thread and returns once page 1 was reported (or the run
    // ended early, which the test's expectations then catch).
    std::future<void> StartAndWaitForFirstPage() {
        // Runs while the compression thread is at work, so the tests read m_outcome only after the
        // future is ready; until then the lists may still change.
        m_compress.onError = [this](int code, std::wstring word, std::wstring path) {
            m_outcome.errors.emplace_back(code, word, path);
            Signal();
        };
        m_compress.onFinish = [this](int code, std::wstring word, std::wstring path) {
            m_outcome.finishes.emplace_back(code, word, path);
            // Errors and finishes signal too, because a run that ended before page 1 would
            // otherwise leave the waiting test hanging.
            Signal();
        };
        m_compress.onProgress = [this](double, int, int) { Signal(); };
        // The future from std::async waits for its thread when it is destroyed, so the caller has
        // to keep it; dropped, it would block until the whole file was compressed.
        auto run = std::async(std::launch::async, [this] {
            m_compress.Compress(Input(), gs_test::Wide(m_outPath), 1, 40, true);
        });
        m_firstEvent.get_future().wait();
        return run;
    }

    void Signal() {
        // A promise can be set only once and throws on a second attempt, while progress arrives
        // for each page. The atomic exchange lets just the first caller through.
        if (!m_signalled.exchange(true)) m_firstEvent.set_value();
    }

    static std::wstring Input() { return gs_test::Wide(s_dir->path() / "long.pdf"); }

    static inline std::unique_ptr<TempDir> s_dir;
    TempDir m_out;
    // Built from m_out, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    const fs::path m_outPath = m_out.path() / "long.pdf";
    CPDFCompress m_compress;
    Outcome m_outcome;
    std::atomic<bool> m_signalled{false};
    std::promise<void> m_firstEvent;
};

TEST_F(CPDFCompressLongRunTest, CancelEndsAtOnceWithUserExit) {
    auto run = StartAndWaitForFirstPage();
    // Set from the test's thread while page 1 has already been reported, so the flag meets a run
    // in progress.
    m_compress.cancel = true;
    // Ten seconds are far more than stopping needs; the bound makes a cancel that is ignored fail
    // here.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(m_outcome.errors.empty());
    // Cancelling counts as a finish and not as an error, with -1 and a word of its own. The same
    // -1 in onError stands for an unusable input, so the callback and the word tell the two apart.
    EXPECT_EQ(m_outcome.finishes, (std::vector<Report>{{-1, CPDFCompress::kWordUserExit, Input()}}));
    EXPECT_FALSE(fs::exists(m_outPath));
    // The worker process must be gone by the time Compress returns, not merely be told to stop.
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

TEST_F(CPDFCompressLongRunTest, WorkerKilledFromOutsideIsAFailure) {
    auto run = StartAndWaitForFirstPage();
    const auto worker = gs_test::FindWorkerChild();
    // Without a process found there would be nothing to kill, and the pointer-like value must not
    // be read.
    ASSERT_TRUE(worker);
    // SIGKILL cannot be caught, so the worker gets no chance to send a result record or to tidy
    // up.
    ASSERT_EQ(kill(*worker, SIGKILL), 0);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The end of the stream without a result has to be noticed by itself and is reported as a lost
    // worker, a failure and not a user exit, since nobody set the cancel flag.
    EXPECT_EQ(m_outcome.errors, (std::vector<Report>{{gsworker::kWorkerLost, CPDFCompress::kWordFailure, Input()}}));
    EXPECT_TRUE(m_outcome.finishes.empty());
    // The half-written output must be removed by the surviving side, as the process that was
    // writing it no longer can.
    EXPECT_FALSE(fs::exists(m_outPath));
}

}  // namespace
