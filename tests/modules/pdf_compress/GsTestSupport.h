#pragma once
// Helpers shared by the Ghostscript driver's tests: the built worker, wide paths, a page count
// and a page's text read back with poppler, the running worker's process id, a stand-in worker
// and a scoped environment variable.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "CGhostScriptOperation.h"
#include "PdfFixtures.h"
#include "ProcessScratch.h"
#include "ProcessTable.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"

namespace gs_test {

// The test program's scratch space (Ghostscript's per-run folders live in it) goes when the
// tests end, as the program's goes at its exit.
class RemoveScratchAtEnd : public testing::Environment {
public:
    void TearDown() override { win32::RemoveProcessScratch(); }
};
inline testing::Environment* const kRemoveScratchAtEnd =
    testing::AddGlobalTestEnvironment(std::make_unique<RemoveScratchAtEnd>().release());  // gtest owns it

// File names Ghostscript or PostScript could misread.
inline const char* const kAwkwardNames[] = {
    "a b.pdf",        "rep%d.pdf",       "a 100% b.pdf",    "it's \"quoted\".pdf", "[brackets] {braces}.pdf",
    "open(paren.pdf", "close)paren.pdf", "back\\slash.pdf", "ends with\\",         "中文 文件.pdf",
    "colon:name.pdf", "-dNOSAFER.pdf",   "%stdin.pdf",      "%pipe%echo.pdf",   "|pipe.pdf",
};

inline void UseBuiltWorker() { CGhostScriptOperation::SetWorkerPath(win32::DecodeUtf8(PELLORA_GSWORKER_PATH)); }

inline std::wstring Wide(const std::filesystem::path& path) { return win32::DecodeUtf8(path.string()); }

// Pages of a PDF as poppler sees them; -1 when it does not load or is locked.
inline int PopplerPageCount(const std::filesystem::path& file) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
    if (!doc || doc->is_locked()) return -1;
    return doc->pages();
}

// The text poppler reads on a page (counted from 0) of a PDF; empty when it cannot.
inline std::string PopplerPageText(const std::filesystem::path& file, int page) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
    if (!doc || doc->is_locked() || page >= doc->pages()) return {};
    std::unique_ptr<poppler::page> p(doc->create_page(page));
    if (!p) return {};
    const auto bytes = p->text().to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

using testing_support::ProcessStat;
using testing_support::ReadProcessStat;

// The process id of a running child of `parent` named "gsworker", if there is one.
inline std::optional<pid_t> FindWorkerOf(pid_t parent) {
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const auto stat = ReadProcessStat(pid);
        if (stat && stat->name == "gsworker" && stat->parent == parent) return pid;
    }
    return std::nullopt;
}

// The same for a child of this process.
inline std::optional<pid_t> FindWorkerChild() { return FindWorkerOf(getpid()); }

// A stand-in for the worker program while it lives: a shell script that runs `body`, where $out
// is the -sOutputFile name and $src the source (the file let in for reading), then writes
// `records` (GsWorkerProtocol.h) as its output; so the outcome rules meet exact Ghostscript
// output. Started as a ready worker (no job arguments) it ends at once, so the driver starts it
// anew for the job.
class StandInWorker {
public:
    StandInWorker(const std::string& records, const std::string& body) {
        const std::filesystem::path recordFile = m_dir.WriteFile("records.bin", records);
        const std::filesystem::path script = m_dir.WriteFile(
            "worker.sh", "#!/bin/sh\n[ $# -gt 2 ] || exit 5\nfor a in \"$@\"; do case \"$a\" in "
                         "-sOutputFile=*) out=\"${a#-sOutputFile=}\";; "
                         "--permit-file-read=*) src=\"${a#--permit-file-read=}\";; esac; done\n" +
                             body + "\ncat '" + recordFile.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        CGhostScriptOperation::SetWorkerPath(Wide(script));
    }
    ~StandInWorker() { UseBuiltWorker(); }
    StandInWorker(const StandInWorker&) = delete;
    StandInWorker& operator=(const StandInWorker&) = delete;

private:
    testing_support::TempDir m_dir;
};

// A suite over the fixture set of PdfFixtures.h, made once per suite, run by the built worker.
class FixtureSetTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        UseBuiltWorker();
        s_dir = std::make_unique<testing_support::TempDir>();
        ASSERT_TRUE(pdf_fixtures::MakeFixtureSet(s_dir->path()));
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static std::filesystem::path Fixture(const char* name) { return s_dir->path() / name; }

    static inline std::unique_ptr<testing_support::TempDir> s_dir;
};

using ScopedEnv = testing_support::ScopedEnv;

// Limits the size of files this process and the children it starts meanwhile may write, as a
// full disk would: a write past the limit fails with EFBIG instead of raising SIGXFSZ (an
// ignored signal stays ignored in a started program).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

}  // namespace gs_test
