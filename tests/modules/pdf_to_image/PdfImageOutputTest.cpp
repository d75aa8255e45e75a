// How the renderer's pictures reach the output folder: under hidden names while they are
// written, under their own names only when all are complete, and nothing left when a write
// fails or the process is killed. The write limit and the kill need a process of their own:
// the test executable runs itself with a child-only test.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "CPdfPageRenderer.h"
#include "KillAtStep.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"


namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Names = std::vector<std::string>;

constexpr const char* kChildMode = "PELLORA_P2I_CHILD";

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Names in `folder`, hidden ones (temporary files) apart.
struct FolderNames {
    Names shown;
    Names hidden;
};
FolderNames SplitNames(const fs::path& folder) {
    FolderNames names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        (IsHiddenName(name) ? names.hidden : names.shown).push_back(name);
    }
    return names;
}

PdfRenderRequest OutputRequest(const fs::path& pdf, const fs::path& out, const std::string& format,
                         const std::string& join) {
    PdfRenderRequest r;
    r.sourcePath = win32::DecodeUtf8(pdf.string());
    r.extension = win32::DecodeUtf8(format);
    r.outputFolder = win32::DecodeUtf8(out.string()) + L"/";
    r.dpi = 72;
    r.rangeText = L"1-";
    r.longPicture = join != "pages";
    r.joinHorizontally = join == "across";
    r.longPictureName = L"long";
    return r;
}

// The child's side: renders what the environment names and writes the errors it got, one
// "code message" line each, to the result file. Does nothing unless the tests below start it.
TEST(PdfImageOutputChild, Run) {
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr) return;
    // As the program's start-up does: the kill test checks the folder is cleaned up after.
    win32::ProcessScratchDir();
    if (std::string(mode) == "limit") {
        const rlimit limit{20000, 20000};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        ::signal(SIGXFSZ, SIG_IGN);
    }
    if (const char* killAt = std::getenv("P2I_KILL_AT_NAMED")) {
        // The process ends itself once the given hidden picture has its name: no race with the test.
        testing_support::KillAtListingStep(std::string("file named#") + killAt);
    }
    CPdfPageRenderer renderer;
    std::string errors;
    renderer.onError = [&](int code, std::wstring message, std::wstring) {
        errors += std::to_string(code) + " " + win32::EncodeUtf8(message) + "\n";
    };
    renderer.Render(OutputRequest(std::getenv("P2I_PDF"), std::getenv("P2I_OUT"), std::getenv("P2I_FORMAT"),
                            std::getenv("P2I_JOIN")));
    std::ofstream(std::getenv("P2I_RESULT")) << errors;
}

// Starts this executable's child test with `vars` added to the environment; its pid or -1.
pid_t StartChild(const std::map<std::string, std::string>& vars) {
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    const pid_t pid = testing_support::StartSelfAsChild("PdfImageOutputChild.Run", env);
    return pid > 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

class PdfImageOutputTest : public ::testing::Test {
protected:
    PdfImageOutputTest() { fs::create_directories(out); }

    std::map<std::string, std::string> Vars(const std::string& mode, const fs::path& pdf, const std::string& format,
                                            const std::string& join) const {
        return {{kChildMode, mode},
                {"P2I_PDF", pdf.string()},
                {"P2I_OUT", out.string()},
                {"P2I_FORMAT", format},
                {"P2I_JOIN", join},
                {"P2I_RESULT", (m_dir.path() / "result.txt").string()},
                {"XDG_CACHE_HOME", (m_dir.path() / "cache").string()}};
    }
    std::string Result() const { return pdf_fixtures::ReadBytes(m_dir.path() / "result.txt"); }

    TempDir m_dir;
    fs::path out = m_dir.path() / "out";
};

// Single pages, a long picture down and one across, in every format.
const struct {
    const char* join;
    const char* format;
} kOutputs[] = {{"pages", "png"}, {"pages", "bmp"}, {"down", "jpg"}, {"down", "bmp"}, {"across", "png"}};

TEST_F(PdfImageOutputTest, PicturesGetTheirNamesOnlyWhenAllAreWritten) {
    const fs::path pdf = m_dir.path() / "four.pdf";
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(pdf, 4, 100, 150));
    for (const auto& c : kOutputs) {
        SCOPED_TRACE(std::string(c.join) + " " + c.format);
        fs::remove_all(out);
        fs::create_directories(out);
        CPdfPageRenderer renderer;
        std::vector<FolderNames> seen;
        renderer.onProgress = [&](double) { seen.push_back(SplitNames(out)); };
        const std::vector<std::wstring> files = renderer.Render(OutputRequest(pdf, out, c.format, c.join));
        ASSERT_EQ(seen.size(), 4u);
        for (const FolderNames& names : seen) EXPECT_EQ(names.shown, Names{});
        EXPECT_FALSE(seen.back().hidden.empty());
        const FolderNames after = SplitNames(out);
        EXPECT_EQ(after.shown.size(), files.size());
        EXPECT_EQ(after.hidden, Names{});
        for (const std::wstring& file : files) {
            EXPECT_EQ(pdf_image_test::ReadImageFacts(win32::PathToNative(file)).format,
                      std::string(c.format) == "jpg" ? "jpg" : c.format);
        }
    }
}

TEST_F(PdfImageOutputTest, AFullDiskIsNamedAndLeavesNothing) {
    // A grainy scan: each picture is larger than the child may write.
    const fs::path pdf = m_dir.path() / "scan.pdf";
    ASSERT_TRUE(pdf_fixtures::MakeGreyScanPdf(pdf, 850, 1100));
    for (const auto& c : kOutputs) {
        SCOPED_TRACE(std::string(c.join) + " " + c.format);
        fs::remove_all(out);
        fs::create_directories(out);
        const pid_t pid = StartChild(Vars("limit", pdf, c.format, c.join));
        ASSERT_GT(pid, 0);
        const int status = WaitChild(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Result(), "-3 硬件(磁盘)存储空间不足\n");
        EXPECT_EQ(SplitNames(out).shown, Names{});
        EXPECT_EQ(SplitNames(out).hidden, Names{});
    }
}

TEST_F(PdfImageOutputTest, AKilledRunLeavesNoPictureUnderItsNameAndItsScratchGoesAtTheNextStart) {
    const fs::path pdf = m_dir.path() / "slow.pdf";
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(pdf, 40, 2048));
    const testing_support::ScopedEnv cache("XDG_CACHE_HOME", (m_dir.path() / "cache").string());
    for (const char* join : {"pages", "down"}) {
        SCOPED_TRACE(join);
        fs::remove_all(out);
        fs::create_directories(out);
        // Killed once a picture is being written (and for single pages, once one is done).
        const size_t wanted = std::string(join) == "pages" ? 2 : 1;
        auto vars = Vars("run", pdf, "png", join);
        vars["P2I_KILL_AT_NAMED"] = std::to_string(wanted);
        const pid_t pid = StartChild(vars);
        ASSERT_GT(pid, 0);
        const int status = WaitChild(pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before it was killed";
        EXPECT_EQ(SplitNames(out).hidden.size(), wanted) << "no picture was being written";
        EXPECT_EQ(SplitNames(out).shown, Names{});

        const fs::path scratch = fs::path(win32::ScratchRoot()) / std::to_string(pid);
        EXPECT_TRUE(fs::exists(scratch));
        win32::RemoveStaleScratch();
        EXPECT_FALSE(fs::exists(scratch));
        EXPECT_EQ(SplitNames(out).hidden, Names{});
    }
}

}  // namespace
