#include "ProcessScratch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FatMount.h"
#include "KillAtStep.h"
#include "NoReplaceRename.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Lists a file as the engines do, from an open descriptor; links and folders too.
void Record(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) _exit(1);
    win32::RecordHiddenOutput(path.string(), fd);
    ::close(fd);
}

// A record line for a file, as written by hand: its device, inode and path.
std::string IdentityLine(const fs::path& identity, const std::string& path) {
    struct stat st {};
    if (::lstat(identity.c_str(), &st) != 0) _exit(1);
    return std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' + path;
}

void AppendToRecord(const std::string& bytes) {
    const int fd = ::open((win32::ProcessScratchDir() + "/" + win32::kHiddenOutputList).c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(1);
    ::close(fd);
}

// Runs `work` in a child that is then killed, as a run killed in its middle.
void RunInAKilledProcess(const std::function<void()>& work) {
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        work();
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Makes each file in a killed child that lists it as a hidden output (by the older record's bare
// path when its flag is set).
void ListInAKilledProcess(const std::vector<std::pair<fs::path, bool>>& files) {
    RunInAKilledProcess([&files] {
        for (const auto& [p, oldLine] : files) {
            fs::create_directories(p.parent_path());
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) _exit(1);
            if (oldLine) {
                AppendToRecord(p.string() + "\n");
            } else {
                win32::RecordHiddenOutput(p.string(), fd);
            }
            ::close(fd);
        }
    });
}

// Makes each folder in a killed child that lists it as made for its outputs.
void MakeFoldersInAKilledProcess(const std::vector<fs::path>& folders) {
    RunInAKilledProcess([&folders] {
        for (const fs::path& folder : folders) {
            if (win32::MakeListedFolder(folder.string() + "/") != win32::FolderMade::kMade) _exit(1);
        }
    });
}

// A process's folder under the root as the process leaves it: private, as it makes its own.
fs::path StaleFolder(const std::string& name) {
    const fs::path folder = fs::path(win32::ScratchRoot()) / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// A record as a process writes it: private.
void WriteRecord(const fs::path& record, const std::string& text) {
    std::ofstream(record) << text;
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
}

class ProcessScratchTest : public ::testing::Test {
protected:
    void TearDown() override { win32::RemoveProcessScratch(); }

    TempDir m_cache, m_runtime;
    ScopedEnv m_env{"XDG_CACHE_HOME", m_cache.path().string()};
    ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.path().string()};
};

TEST_F(ProcessScratchTest, OwnFolderIsNamedByPidPrivateAndGoesAway) {
    const std::string dir = win32::ProcessScratchDir();
    ASSERT_EQ(dir, m_cache.path().string() + "/PelloraRODiver/scratch/" + std::to_string(::getpid()));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directories(dir + "/gs-1/sub");
    { std::FILE* f = std::fopen((dir + "/gs-1/sub/page.tmp").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }

    win32::RemoveProcessScratch();
    EXPECT_FALSE(fs::exists(dir));
    // Used again, it is made anew.
    EXPECT_EQ(win32::ProcessScratchDir(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
}

// A killed process leaves its folder; the next start removes it, but never the folder of a
// process that still runs, whatever its pid.
TEST_F(ProcessScratchTest, StaleFoldersGoLiveOnesStay) {
    ASSERT_FALSE(win32::ProcessScratchDir().empty());
    const fs::path root = win32::ScratchRoot();

    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        // A second program: it makes its own folder and waits to be killed.
        const bool made = !win32::ProcessScratchDir().empty();
        const char byte = made ? '1' : '0';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    struct KillOnExit {
        pid_t pid;
        ~KillOnExit() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } liveGuard{live};
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, '1');

    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        if (win32::ProcessScratchDir().empty()) _exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::is_directory(root / std::to_string(killed)));
    fs::create_directory(StaleFolder("12345678") / "no-lock-inside");

    EXPECT_EQ(win32::RemoveStaleScratch(), 2);
    EXPECT_FALSE(fs::exists(root / std::to_string(killed)));
    EXPECT_FALSE(fs::exists(root / "12345678"));
    EXPECT_TRUE(fs::is_directory(root / std::to_string(live)));
    EXPECT_TRUE(fs::is_directory(win32::ProcessScratchDir()));

    ::kill(live, SIGKILL);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    liveGuard.pid = 0;
    EXPECT_EQ(win32::RemoveStaleScratch(), 1);
}

// A process killed in mid-run: what it listed as hidden outputs goes with its folder at the next
// start, but only regular files at absolute paths with one of our hidden names.
TEST_F(ProcessScratchTest, StaleFolderTakesItsListedHiddenOutputsAlong) {
    TempDir out;
    const fs::path listed[] = {
        out.WriteFile(".report.a1B2c3D4.pdf", "x"),                // a page's output
        out.WriteFile("..report.a1B2c3D4.jpg.Q1w2E3r4T5y6", "x"),  // the image layer's, for that output
        out.WriteFile(".img2pdf-0123456789abcdef.tmp", "x"),       // the script's
        out.WriteFile(".noextension.zZ9yY8xX", "x"),
        out.WriteFile("sub/.back\\slash.a1B2c3D4.png", "x"),
        out.WriteFile(".line\nbreak.a1B2c3D4.png", "x"),
    };
    const fs::path kept[] = {
        out.WriteFile("report.pdf", "x"),                  // not a hidden name
        out.WriteFile(".report.pdf", "x"),                 // hidden, but not one of ours
        out.WriteFile(".img2pdf-0123456789ABCDEF.tmp", "x"),
        out.WriteFile(".unlisted.a1B2c3D4.pdf", "x"),     // ours, but not listed
        out.WriteFile(".cut.a1B2c3D4.pdf", "x"),          // listed on a line the kill cut short
        out.WriteFile(".relative.a1B2c3D4.pdf", "x"),     // listed by a relative path
    };
    fs::create_directory(out.path() / ".folder.a1B2c3D4.pdf");
    fs::create_symlink(out.path() / "report.pdf", out.path() / ".link.a1B2c3D4.pdf");

    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        const fs::path work = win32::ProcessScratchDir() + "/.work.a1B2c3D4.png";
        std::ofstream(work) << "x";
        Record(work);  // goes with the folder
        for (const fs::path& p : listed) Record(p);
        for (const fs::path& p : {kept[0], kept[1], kept[2]}) Record(p);
        Record(out.path() / ".folder.a1B2c3D4.pdf");
        Record(out.path() / ".link.a1B2c3D4.pdf");
        const fs::path gone = out.WriteFile(".gone.a1B2c3D4.pdf", "x");
        Record(gone);
        fs::remove(gone);
        AppendToRecord(IdentityLine(kept[5], ".relative.a1B2c3D4.pdf") + "\n");
        AppendToRecord(IdentityLine(kept[4], kept[4].string()));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const fs::path& p : listed) ASSERT_TRUE(fs::exists(p)) << p;
    std::ifstream list(fs::path(win32::ScratchRoot()) / std::to_string(killed) / win32::kHiddenOutputList);
    const std::string lines((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines.find("/.work."), std::string::npos) << "a path in the scratch folder is not listed";

    EXPECT_EQ(win32::RemoveStaleScratch(), 1);
    for (const fs::path& p : listed) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(out.path() / ".folder.a1B2c3D4.pdf"));
    EXPECT_TRUE(fs::is_symlink(out.path() / ".link.a1B2c3D4.pdf"));
    EXPECT_TRUE(fs::exists(out.path() / "report.pdf"));
}

// What a start runs in a child: a start that blocks is ended by the alarm, one that grows past a
// bound fails to allocate; the exit status is how many stale folders went.
int StartInChild() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t bound = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (256u << 20);
        const rlimit limit{bound, bound};
        ::setrlimit(RLIMIT_AS, &limit);
        int removed = -1;
        try {
            removed = win32::RemoveStaleScratch();
        } catch (...) {
            _exit(255);  // not to the test's own handler: this is a copy of the test process
        }
        _exit(removed);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The record of an ended process is read only as a regular file of a bounded size; anything else
// in its place is passed over, and the start goes on.
TEST_F(ProcessScratchTest, ARecordThatIsNoPlainFileNeitherHoldsNorGrowsTheStart) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } kCases[] = {
        {"a FIFO", [](const std::string& record) { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& record) { fs::create_symlink("/dev/zero", record); }},
        {"a sparse file of 3 GB",
         [](const std::string& record) {
             const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
             ::close(fd);
         }},
    };
    int pid = 4000000000;  // beyond any pid
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = StaleFolder(std::to_string(++pid));
        c.make((folder / win32::kHiddenOutputList).string());
        EXPECT_EQ(StartInChild(), 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
        EXPECT_TRUE(fs::exists("/dev/zero"));
        win32::RemoveTree(folder.string());
    }
}

// A listed path goes only while it still names the very file the process made, as a regular file
// of this user reached without a link; whatever stands there now otherwise stays.
TEST_F(ProcessScratchTest, ListedFilesThatAreNotTheProgramsStay) {
    TempDir out;
    const struct {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> afterKill;
        bool oldLine = false;  // listed by a version that noted no device and inode
    } kCases[] = {
        {"the program's own", ".own.a1B2c3D4.pdf", nullptr},
        {"a user's file saved over it", ".draft.a1B2c3D4.txt",
         [](const fs::path& p) {
             std::ofstream(p.string() + "~") << "my draft";
             fs::rename(p.string() + "~", p);
         }},
        {"behind a linked folder", "moved/.shot.a1B2c3D4.png",
         [&](const fs::path&) {
             fs::rename(out.path() / "moved", out.path() / "real");
             fs::create_directory_symlink("real", out.path() / "moved");
         }},
        {"a user's dot-file listed without device and inode", ".notes.20241215", nullptr, true},
    };
    std::vector<std::pair<fs::path, bool>> files;
    for (const auto& c : kCases) files.emplace_back(out.path() / c.file, c.oldLine);
    ASSERT_NO_FATAL_FAILURE(ListInAKilledProcess(files));
    for (const auto& c : kCases) {
        if (c.afterKill) c.afterKill(out.path() / c.file);
    }

    EXPECT_EQ(win32::RemoveStaleScratch(), 1);
    EXPECT_FALSE(fs::exists(out.path() / kCases[0].file)) << "the program's own file stays";
    for (const auto& c : kCases) {
        if (c.afterKill == nullptr && !c.oldLine) continue;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(fs::exists(fs::symlink_status(out.path() / c.file)));
    }
    EXPECT_TRUE(fs::exists(out.path() / "real/.shot.a1B2c3D4.png"));
}

// A listed file, or a listed folder, that now belongs to another user stays; as root (where CI
// runs), which may give a file away and would otherwise remove anyone's.
TEST_F(ProcessScratchTest, AListedFileOfAnotherUserStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to be made";
    const struct {
        const char* name;
        std::function<void(const std::vector<fs::path>&)> listInAKilledProcess;
    } kCases[] = {
        {"hidden outputs",
         [](const std::vector<fs::path>& paths) {
             ListInAKilledProcess({{paths[0], false}, {paths[1], false}});
         }},
        {"made folders", [](const std::vector<fs::path>& paths) { MakeFoldersInAKilledProcess(paths); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const fs::path own = out.path() / ".own.a1B2c3D4.pdf";
        const fs::path theirs = out.path() / ".theirs.a1B2c3D4.pdf";
        ASSERT_NO_FATAL_FAILURE(c.listInAKilledProcess({own, theirs}));
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(win32::RemoveStaleScratch(), 1);
        EXPECT_FALSE(fs::exists(own)) << "the program's own stays";
        EXPECT_TRUE(fs::exists(theirs));
    }
}

// Runs `work` in a child as the user "nobody", as another user on the same machine.
void RunAsAnotherUser(const std::function<void()>& work) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(2);
        ::umask(0);
        work();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// A stale folder with records that name this user's hidden output and empty folder is obeyed only
// while the root, the folder and the record are this user's and closed to everyone else; else the
// start leaves both, and the process keeps its own records in a private place.
TEST_F(ProcessScratchTest, ScratchFoldersAndRecordsThatAreNotPrivateAreNotObeyed) {
    TempDir home;
    const fs::path victim = home.path() / "victim/.report.AbCdEf12.pdf";
    const fs::path documents = home.path() / "Documents";
    std::string files, folders;  // the records' lines, naming the two as they are in each case
    const auto plant = [&](const fs::path& folder, mode_t folderMode, mode_t recordMode) {
        if (::mkdir(folder.c_str(), folderMode) != 0) _exit(3);
        ::chmod(folder.c_str(), folderMode);
        for (const auto& [name, text] : {std::pair{win32::kHiddenOutputList, files}, {win32::kMadeFolderList, folders}}) {
            const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, recordMode);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
            ::fchmod(fd, recordMode);
            ::close(fd);
        }
    };
    const auto chownTo = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0); };
    const struct {
        const char* name;
        bool needsRoot;
        bool obeyed;
        bool rootRefused;  // the process's own folder goes to the private fallback
        std::function<void(const fs::path& root)> make;  // a stale folder "4242" under the root
    } kCases[] = {
        {"private, as the program leaves it", false, true, false,
         [&](const fs::path& root) { plant(root / "4242", 0700, 0600); }},
        {"another user's folders in a shared cache folder", true, false, true,
         [&](const fs::path& root) {
             fs::remove_all(root.parent_path());
             fs::permissions(root.parent_path().parent_path(), fs::perms::all | fs::perms::sticky_bit);
             RunAsAnotherUser([&] {
                 for (const fs::path& p : {root.parent_path(), root}) ::mkdir(p.c_str(), 0777);
                 plant(root / "4242", 0777, 0666);
             });
         }},
        {"the cache folder of ours open to others", false, false, true,
         [&](const fs::path& root) {
             plant(root / "4242", 0700, 0600);
             fs::permissions(root.parent_path(), fs::perms::all);
         }},
        {"the scratch root open to others", false, false, true,
         [&](const fs::path& root) {
             plant(root / "4242", 0700, 0600);
             fs::permissions(root, fs::perms::all);
         }},
        {"a folder of another user", true, false, false,
         [&](const fs::path& root) {
             plant(root / "4242", 0700, 0600);
             chownTo(root / "4242");
         }},
        {"a folder open to others", false, false, false, [&](const fs::path& root) { plant(root / "4242", 0777, 0600); }},
        {"records of another user", true, false, false,
         [&](const fs::path& root) {
             plant(root / "4242", 0700, 0600);
             chownTo(root / "4242" / win32::kHiddenOutputList);
             chownTo(root / "4242" / win32::kMadeFolderList);
         }},
        {"records open to others", false, false, false, [&](const fs::path& root) { plant(root / "4242", 0700, 0666); }},
    };
    std::string notRun;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Another user's entries can be planted by root only.
        if (c.needsRoot && ::geteuid() != 0) {
            notRun += std::string(" \"") + c.name + "\"";
            continue;
        }
        TempDir cache, runtime;
        fs::permissions(runtime.path(), fs::perms::owner_all);
        const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
        const fs::path root = cache.path() / "PelloraRODiver" / "scratch";
        fs::create_directories(root);
        fs::permissions(root.parent_path(), fs::perms::owner_all);
        fs::permissions(root, fs::perms::owner_all);
        home.WriteFile("victim/.report.AbCdEf12.pdf", "mine");
        fs::create_directory(documents);
        files = IdentityLine(victim, victim.string()) + "\n";
        folders = IdentityLine(documents, documents.string()) + "\n";
        ASSERT_NO_FATAL_FAILURE(c.make(root));

        win32::RemoveStaleScratch();
        EXPECT_EQ(fs::exists(victim), !c.obeyed);
        EXPECT_EQ(fs::exists(documents), !c.obeyed);
        const std::string own = win32::ProcessScratchDir();
        const fs::path expectedRoot = c.rootRefused ? runtime.path() / "scratch" : root;
        EXPECT_EQ(own, (expectedRoot / std::to_string(::getpid())).string());
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0);
        win32::RemoveProcessScratch();
        fs::remove(victim);
        fs::remove(documents);
    }
    if (!notRun.empty()) GTEST_SKIP() << "cases not run without root:" << notRun;
}

// A record that is a link is never followed, also when it points at a real record naming a
// user's file as the program lists one: the same record in place would remove that file.
TEST_F(ProcessScratchTest, ARecordThatIsALinkToARealRecordIsNotFollowed) {
    const struct {
        const char* name;
        bool link;
    } kCases[] = {{"the record itself", false}, {"a link to it", true}};
    int pid = 4000000100;  // beyond any pid
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const fs::path draft = out.WriteFile(".draft.a1B2c3D4.txt", "my draft");
        const fs::path record = out.WriteFile("record", IdentityLine(draft, draft.string()) + "\n");
        const fs::path folder = StaleFolder(std::to_string(++pid));
        fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
        if (c.link) {
            fs::create_symlink(record, folder / win32::kHiddenOutputList);
        } else {
            fs::copy_file(record, folder / win32::kHiddenOutputList);
        }
        EXPECT_EQ(StartInChild(), 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
        EXPECT_EQ(fs::exists(draft), c.link);
        EXPECT_TRUE(fs::exists(record));
    }
}

// A folder a killed process made goes at the next start only while it still is that folder,
// reached without a link, and empty; whatever stands under its name otherwise stays.
TEST_F(ProcessScratchTest, FoldersAKilledProcessMadeGoOnlyWhileTheyAreItsOwnAndEmpty) {
    TempDir out;
    const struct {
        const char* name;
        const char* folder;
        std::function<void(const fs::path&)> afterKill;
        std::vector<const char*> left;  // under `out`, once the start is done
    } kCases[] = {
        {"left empty", "empty", nullptr, {}},
        {"one made inside another", "outer/inner", nullptr, {}},
        {"holding a file", "full", [](const fs::path& p) { std::ofstream(p / "mine.txt") << "mine"; },
         {"full", "full/mine.txt"}},
        {"replaced by a new folder", "swapped",
         [&](const fs::path& p) {
             fs::rename(p, out.path() / "moved");
             fs::create_directory(p);
         },
         {"moved", "swapped"}},
        {"replaced by a link to an empty folder", "linked",
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(out.path() / "target");
             fs::create_directory_symlink(out.path() / "target", p);
         },
         {"linked", "target"}},
        {"behind a linked folder", "parent/child",
         [&](const fs::path&) {
             fs::rename(out.path() / "parent", out.path() / "real");
             fs::create_directory_symlink(out.path() / "real", out.path() / "parent");
         },
         {"parent", "real", "real/child"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(out.path())) fs::remove_all(entry.path());
        std::vector<fs::path> made;
        // Each level of a nested path is made and listed, the outer one first.
        for (fs::path p = out.path(), rest = c.folder; const fs::path& part : rest) made.push_back(p /= part);
        ASSERT_NO_FATAL_FAILURE(MakeFoldersInAKilledProcess(made));
        if (c.afterKill) c.afterKill(out.path() / c.folder);

        EXPECT_EQ(win32::RemoveStaleScratch(), 1);
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
            left.push_back(entry.path().lexically_relative(out.path()).string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end()));
    }
}

// One ended process made a folder and another a folder inside it: both go, whichever record is
// read first (both ways round, as the folder names decide the order).
TEST_F(ProcessScratchTest, AFolderMadeInsideAnotherProcesssFolderGoesWithIt) {
    TempDir out;
    const fs::path outer = out.path() / "outer";
    const fs::path inner = outer / "inner";
    // Two names beyond any pid, the same both times: only the records change places.
    const std::string first = "4000000201", second = "4000000202";
    for (const bool outerNamedFirst : {true, false}) {
        SCOPED_TRACE(outerNamedFirst);
        fs::create_directories(inner);
        const fs::path outerFolder = StaleFolder(outerNamedFirst ? first : second);
        const fs::path innerFolder = StaleFolder(outerNamedFirst ? second : first);
        WriteRecord(outerFolder / win32::kMadeFolderList, IdentityLine(outer, outer.string()) + "\n");
        WriteRecord(innerFolder / win32::kMadeFolderList, IdentityLine(inner, inner.string()) + "\n");
        EXPECT_EQ(win32::RemoveStaleScratch(), 2);
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

// Makes `folder` listed in a child killed once the given step is done.
void MakeFolderKilledAt(const fs::path& folder, const std::string& step) {
    RunInAKilledProcess([&] {
        testing_support::KillAtListingStep(step);
        (void)win32::MakeListedFolder(folder.string());
        _exit(0);  // the step never came: the wait below sees no kill
    });
}

std::vector<std::string> EntriesUnder(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        left.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(left.begin(), left.end());
    return left;
}

// A folder is made under a hidden name that is listed first, listed under its own name, and only
// then named: a kill at any step leaves nothing once the next start has cleaned up.
TEST_F(ProcessScratchTest, AKillAtAnyStepOfMakingAFolderLeavesNothingAfterTheNextStart) {
    TempDir out;
    for (const char* step : {"hidden folder listed", "hidden folder made", "folder listed", "folder named"}) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(MakeFolderKilledAt(out.path() / "made", step));
        EXPECT_EQ(win32::RemoveStaleScratch(), 1);
        EXPECT_EQ(EntriesUnder(out.path()), std::vector<std::string>{});
    }
}

// What the maker answers, and that it leaves no hidden folder behind whatever it found.
TEST_F(ProcessScratchTest, MakingAFolderTellsWhetherItMadeItFoundOneOrCouldNot) {
    TempDir out;
    out.WriteFile("file", "x");
    fs::create_directory(out.path() / "there");
    fs::create_directory_symlink(out.path() / "there", out.path() / "link");
    fs::create_symlink(out.path() / "nowhere", out.path() / "dangling");
    const struct {
        const char* path;
        win32::FolderMade made;
        int error;
    } kCases[] = {
        {"new", win32::FolderMade::kMade, 0},
        {"new/", win32::FolderMade::kFound, 0},
        {"there", win32::FolderMade::kFound, 0},
        {"link", win32::FolderMade::kFound, 0},
        {"file", win32::FolderMade::kFailed, EEXIST},
        {"dangling", win32::FolderMade::kFailed, EEXIST},
        {"missing/new", win32::FolderMade::kFailed, ENOENT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(win32::MakeListedFolder((out.path() / c.path).string()), c.made);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_EQ(EntriesUnder(out.path()), (std::vector<std::string>{"dangling", "file", "link", "new", "there"}));
    struct stat st {};
    ASSERT_EQ(::stat((out.path() / "new").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask & ~022);
}

// The program's own folders for outputs are closed to others' writing under any umask: one that
// anybody may fill is refused as an output folder, so made open it would fail every file.
TEST_F(ProcessScratchTest, FoldersMadeForOutputsAreClosedToOthersWhateverTheUmask) {
    TempDir out;
    struct UmaskGuard {
        mode_t old = ::umask(0);
        ~UmaskGuard() { ::umask(old); }
    } openUmask;
    for (const char* name : {"made", "made/inner"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(win32::MakeListedFolder((out.path() / name).string()), win32::FolderMade::kMade);
        struct stat st {};
        ASSERT_EQ(::lstat((out.path() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
}

// Another user who may write into the cache folder (no sticky bit) renames the program's folder
// away and puts a link to a tree of the user's in its place, over and over, while the program
// makes, uses and removes its scratch and cleans up after ended processes: nothing in that tree
// is ever removed. Also when the cache folder is private and the swap comes from elsewhere, the
// removal goes only through the folder held open.
TEST_F(ProcessScratchTest, ASwappedScratchFolderNeverLeadsTheCleanUpOutside) {
    const struct {
        const char* name;
        fs::perms cacheMode;
    } kCases[] = {{"cache folder open to all", fs::perms::all}, {"private cache folder", fs::perms::owner_all}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir cache, victim;
        const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
        fs::permissions(cache.path(), c.cacheMode);
        // The user's files where a followed link would lead the clean-up: this process's folder
        // and an ended one's.
        std::vector<fs::path> files;
        for (const std::string& folder : {std::to_string(::getpid()), std::string("4242")}) {
            for (int i = 0; i < 20; ++i) {
                files.push_back(victim.WriteFile("scratch/" + folder + "/mine" + std::to_string(i) + ".jpg", "mine"));
            }
            fs::permissions(victim.path() / "scratch" / folder, fs::perms::owner_all);
        }
        fs::permissions(victim.path() / "scratch", fs::perms::owner_all);
        const fs::path ours = cache.path() / "PelloraRODiver";
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            for (int n = 0; !stop; ++n) {
                const fs::path away = cache.path() / ("away" + std::to_string(n));
                if (::rename(ours.c_str(), away.c_str()) != 0) {
                    std::this_thread::yield();
                    continue;
                }
                (void)::symlink(victim.path().c_str(), ours.c_str());
                std::this_thread::yield();
                (void)::unlink(ours.c_str());
                (void)::rename(away.c_str(), ours.c_str());
            }
        });
        for (int round = 0; round < 200; ++round) {
            const std::string dir = win32::ProcessScratchDir();
            if (!dir.empty()) std::ofstream(dir + "/page.tmp") << "scratch";
            win32::RemoveProcessScratch();
            (void)win32::RemoveStaleScratch();
        }
        stop = true;
        swapper.join();
        for (const fs::path& file : files) EXPECT_TRUE(fs::exists(file)) << file;
        win32::RemoveProcessScratch();
    }
}

// A group, other than root's, that lists a member other than root; -1 when there is none.
gid_t GroupListingAnotherMember() {
    gid_t gid = static_cast<gid_t>(-1);
    ::setgrent();
    while (const group* entry = ::getgrent()) {
        if (entry->gr_gid == 0 || entry->gr_mem == nullptr) continue;
        for (char** member = entry->gr_mem; *member != nullptr; ++member) {
            const passwd* account = ::getpwnam(*member);
            if (account != nullptr && account->pw_uid != 0) gid = entry->gr_gid;
        }
        if (gid != static_cast<gid_t>(-1)) break;
    }
    ::endgrent();
    return gid;
}

// Whether no account but this user's has `gid` as its own group or is listed in it.
bool GroupOfThisUserAlone(gid_t gid) {
    bool alone = true;
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        if (account->pw_gid == gid && account->pw_uid != ::geteuid()) alone = false;
    }
    ::endpwent();
    const group* entry = ::getgrgid(gid);
    for (char** member = entry != nullptr ? entry->gr_mem : nullptr; member != nullptr && *member != nullptr; ++member) {
        const passwd* account = ::getpwnam(*member);
        if (account == nullptr || account->pw_uid != ::geteuid()) alone = false;
    }
    return alone;
}

// The scratch of a cache folder that another user may write into without the sticky bit, or
// that is another user's, goes to the runtime folder instead. A folder that only its owner's
// own group may write to (umask 002 with a group of one's own) is private.
TEST_F(ProcessScratchTest, ACacheFolderOthersCanSwapThingsInIsNotUsed) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const gid_t kOwnGroup = ::getegid();
    const struct {
        const char* name;
        fs::perms mode;
        bool used;
        gid_t group;  // as root, the folders are given this group
    } kCases[] = {
        {"private", fs::perms::owner_all, true, kOwnGroup},
        {"open to all with the sticky bit", fs::perms::all | fs::perms::sticky_bit, true, kOwnGroup},
        {"open to all", fs::perms::all, false, kOwnGroup},
        {"open to its owner's own group", fs::perms::owner_all | fs::perms::group_all, true, kOwnGroup},
        {"open to another account's own group", fs::perms::owner_all | fs::perms::group_all, false, nobody->pw_gid},
        {"open to a group listing another member", fs::perms::owner_all | fs::perms::group_all, false,
         GroupListingAnotherMember()},
        {"open to all but the group, which is its owner's own", fs::perms::owner_all | fs::perms::group_all |
         fs::perms::others_write, false, kOwnGroup},
    };
    std::string notRun;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Another group can be given to a folder by root only, and only when there is one.
        if (c.group != kOwnGroup && (::geteuid() != 0 || c.group == static_cast<gid_t>(-1))) {
            notRun += std::string(" \"") + c.name + "\"" + (::geteuid() != 0 ? " (needs root)" : " (no such group)");
            continue;
        }
        // A group others are in is no private one, whatever its name: nothing to show here.
        const bool groupWrites = (c.mode & fs::perms::group_write) != fs::perms::none &&
                                 (c.mode & fs::perms::sticky_bit) == fs::perms::none;
        if (c.used && groupWrites && !GroupOfThisUserAlone(c.group)) {
            notRun += std::string(" \"") + c.name + "\" (other accounts share the user's own group here)";
            continue;
        }
        TempDir cache;
        const fs::path base = cache.path() / "cache";
        fs::create_directory(base);
        const ScopedEnv cacheHome("XDG_CACHE_HOME", base.string());
        for (const fs::path& p : {cache.path(), base}) ASSERT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), c.group), 0);
        fs::permissions(base, c.mode);
        const fs::path root = c.used ? base / "PelloraRODiver" / "scratch" : m_runtime.path() / "scratch";
        EXPECT_EQ(win32::ScratchRoot(), root.string());
        EXPECT_EQ(win32::ProcessScratchDir(), (root / std::to_string(::getpid())).string());
        win32::RemoveProcessScratch();
        // A folder on the way counts as the cache folder itself.
        fs::permissions(base, fs::perms::owner_all);
        fs::permissions(cache.path(), c.mode);
        EXPECT_EQ(win32::ScratchRoot(), root.string());
        win32::RemoveProcessScratch();
    }
    if (!notRun.empty()) GTEST_SKIP() << "cases not run:" << notRun;
}

// The scratch folder's path swapped for a private folder of the user's between the check that it
// still leads there and the record's write: the line goes into the folder held open, nothing
// into the one now under its path.
TEST_F(ProcessScratchTest, ARecordGoesIntoTheHeldFolderWhateverItsPathLeadsToMeanwhile) {
    TempDir out;
    static std::string dir;
    dir = win32::ProcessScratchDir();
    ASSERT_FALSE(dir.empty());
    win32::SetListingStepHook([](const char* step) {
        if (std::string(step) != "record folder found") return;
        win32::SetListingStepHook(nullptr);  // once
        if (::rename(dir.c_str(), (dir + ".held").c_str()) != 0 || ::mkdir(dir.c_str(), 0700) != 0) std::abort();
    });
    const fs::path hidden = out.path() / ".out.AbCd1234.pdf";
    const win32::ScopedFd file = win32::MakeListedHiddenFile(hidden.string(), 0600);
    win32::SetListingStepHook(nullptr);
    ASSERT_TRUE(file.valid());
    EXPECT_FALSE(fs::exists(fs::path(dir) / win32::kHiddenOutputList)) << "a record line went into the impostor";
    std::ifstream held(dir + ".held/" + win32::kHiddenOutputList);
    const std::string lines((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
    EXPECT_NE(lines.find(hidden.string()), std::string::npos) << "the held folder's record lacks the line";
    win32::RemoveProcessScratch();
    win32::RemoveTree(dir + ".held");
    win32::RemoveTree(dir);
}

// The record stays open between lines: one removed meanwhile is made again under its name, so
// that the next start still finds the line after it. The file is given back open by its name,
// blocking.
TEST_F(ProcessScratchTest, ALineAfterItsRecordWasRemovedGoesIntoARecordMadeAgain) {
    TempDir out;
    const std::string record = win32::ProcessScratchDir() + "/" + win32::kHiddenOutputList;
    const win32::ScopedFd first = win32::MakeListedHiddenFile((out.path() / ".a.AbCd1234.pdf").string(), 0600);
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(fs::remove(record));
    const fs::path second = out.path() / ".b.AbCd1234.pdf";
    const win32::ScopedFd file = win32::MakeListedHiddenFile(second.string(), 0600);
    ASSERT_TRUE(file.valid());
    std::ifstream in(record);
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(lines.find(second.string()), std::string::npos) << "the line went into the removed record";
    EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
    win32::RemoveProcessScratch();
}

// A hidden output or folder is made only once its record line is written: where no record can
// be written (a full disk, a file system refusing the write), nothing is made, and a kill leaves
// nothing for the next start to miss.
TEST_F(ProcessScratchTest, NothingIsMadeThatCouldNotBeListed) {
    TempDir out;
    ASSERT_NO_FATAL_FAILURE(RunInAKilledProcess([&out] {
        (void)win32::ProcessScratchDir();
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(1);
        errno = 0;
        const win32::ScopedFd file = win32::MakeListedHiddenFile((out.path() / ".out.AbCd1234.pdf").string(), 0600);
        if (file.valid() || errno != EFBIG) _exit(2);
        if (win32::MakeListedFolder((out.path() / "made").string()) != win32::FolderMade::kFailed) _exit(3);
    }));
    (void)win32::RemoveStaleScratch();
    EXPECT_EQ(EntriesUnder(out.path()), std::vector<std::string>{});
}

// A scratch folder whose record cannot be written leaves its place to one in the runtime folder,
// where the hidden output is listed: the next start after a kill removes it.
TEST_F(ProcessScratchTest, ARecordThatCannotBeWrittenMovesTheScratchToTheRuntimeFolder) {
    TempDir out;
    ASSERT_NO_FATAL_FAILURE(RunInAKilledProcess([&out] {
        const std::string first = win32::ProcessScratchDir();
        // A folder where the record should be: every write to it fails.
        if (::mkdir((first + "/" + win32::kHiddenOutputList).c_str(), 0700) != 0) _exit(1);
        const win32::ScopedFd file = win32::MakeListedHiddenFile((out.path() / ".out.AbCd1234.pdf").string(), 0600);
        if (!file.valid()) _exit(2);
        if (win32::ProcessScratchDir() == first) _exit(3);
    }));
    EXPECT_EQ(win32::RemoveStaleScratch(), 2);
    EXPECT_EQ(EntriesUnder(out.path()), std::vector<std::string>{});
}

// A hidden folder a killed process was making goes only while it is one: in the very folder
// listed, not a link, and empty.
TEST_F(ProcessScratchTest, AHiddenFolderAKilledProcessWasMakingGoesOnlyWhileItIsItsOwnAndEmpty) {
    TempDir out;
    const auto hidden = [&out]() -> fs::path {
        for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
            if (entry.path().filename().string().rfind(".made.", 0) == 0) return entry.path();
        }
        return {};
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> afterKill;
        std::vector<const char*> left;
    } kCases[] = {
        {"left empty", nullptr, {"in"}},
        {"holding a file", [](const fs::path& p) { std::ofstream(p / "mine.txt") << "mine"; },
         {"in", "in/.made", "in/.made/mine.txt"}},
        {"its folder swapped for another holding the same name",
         [&out](const fs::path& p) {
             fs::rename(out.path() / "in", out.path() / "moved");
             fs::create_directories(out.path() / "in" / p.filename());
         },
         {"in", "in/.made", "moved", "moved/.made"}},
        {"replaced by a link to an empty folder",
         [&out](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(out.path() / "target");
             fs::create_directory_symlink(out.path() / "target", p);
         },
         {"in", "in/.made", "target"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(out.path())) fs::remove_all(entry.path());
        fs::create_directory(out.path() / "in");
        ASSERT_NO_FATAL_FAILURE(MakeFolderKilledAt(out.path() / "in" / "made", "hidden folder made"));
        const fs::path made = hidden();
        ASSERT_FALSE(made.empty());
        if (c.afterKill) c.afterKill(made);

        EXPECT_EQ(win32::RemoveStaleScratch(), 1);
        std::vector<std::string> left = EntriesUnder(out.path());
        // The random part of the hidden name differs from run to run.
        for (std::string& name : left) {
            const size_t at = name.find(".made.");
            if (at != std::string::npos) name.replace(at + 5, 9, "");
        }
        EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end()));
    }
}

// Makes a complete output as the pages do, in a child killed once the given step is done (none:
// it ends normally): a hidden file, listed, then renamed to `final` without replacing anything.
void WriteOutputKilledAt(const fs::path& final, const char* step) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (step != nullptr) testing_support::KillAtListingStep(step);
        const fs::path hidden = final.parent_path() / ("." + final.filename().string() + ".AbCd1234");
        const win32::ScopedFd file = win32::MakeListedHiddenFile(hidden.string(), 0644);
        if (!file.valid() || ::write(file.get(), "complete", 8) != 8) _exit(2);
        if (!win32::RenameNoReplace(AT_FDCWD, hidden.c_str(), AT_FDCWD, final.c_str())) _exit(3);
        _exit(step == nullptr ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (step == nullptr) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "the step never came: " << status;
    }
}

// A FAT home through FUSE, cache folder and outputs on it: whatever step of an output's making a
// kill lands at, after the next start no name holds anything but the complete output; and a
// clean end leaves no folder of the process's own under the cache folder. In UTC and in a zone
// where FAT's dates, in local time, lie hours off the clock.
class FatHomeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!m_fat.Mounted()) GTEST_SKIP() << "no FAT file system could be mounted through FUSE (fusefat)";
        fs::permissions(m_runtime.path(), fs::perms::owner_all);
        m_cache.emplace("XDG_CACHE_HOME", (m_fat.path() / ".cache").string());
        m_runtimeEnv.emplace("XDG_RUNTIME_DIR", m_runtime.path().string());
        fs::create_directory(m_fat.path() / "out");
    }
    void TearDown() override { win32::RemoveProcessScratch(); }

    // Every entry under both scratch roots.
    std::vector<std::string> ScratchLeft() const {
        std::vector<std::string> left;
        for (const fs::path& root : {m_fat.path() / ".cache/PelloraRODiver/scratch", m_runtime.path() / "scratch"}) {
            if (!fs::exists(root)) continue;
            for (const std::string& entry : EntriesUnder(root)) left.push_back((root / entry).string());
        }
        return left;
    }

    testing_support::FatMount m_fat{GetParam()};
    TempDir m_runtime;
    std::optional<ScopedEnv> m_cache, m_runtimeEnv;
};

// Returns early in an odd second of the wall clock: a file made then, FAT dates a second before.
void WaitForAnOddSecond() {
    for (;;) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec % 2 == 1 && now.tv_nsec < 500'000'000) return;
        const timespec rest{0, 1'000'000'000 - now.tv_nsec};
        ::nanosleep(&rest, nullptr);
    }
}

TEST_P(FatHomeTest, AKillAtAnyStepOfMakingAnOutputLeavesNoFileUnderItsNameAfterTheNextStart) {
    const fs::path out = m_fat.path() / "out";
    const struct {
        const char* step;  // none: the output is made whole
        std::vector<std::string> left;
    } kCases[] = {
        {"claim made", {}},  // the hidden file's
        {"file named", {}},
        {"claim made#2", {}},  // the final name's
        {"name claimed", {}},
        {nullptr, {"spec-text.pdf"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step ? c.step : "no kill");
        for (const auto& entry : fs::directory_iterator(out)) fs::remove_all(entry.path());
        WaitForAnOddSecond();
        ASSERT_NO_FATAL_FAILURE(WriteOutputKilledAt(out / "spec-text.pdf", c.step));
        (void)win32::RemoveStaleScratch();
        EXPECT_EQ(EntriesUnder(out), c.left);
        if (!c.left.empty()) {
            EXPECT_EQ(TempDir::ReadFile(out / "spec-text.pdf"), "complete");
        }
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }
}

// Where no rename keeps a name, a folder for outputs is made in place: a kill at any step of
// that leaves nothing after the next start either.
TEST_P(FatHomeTest, AKillAtAnyStepOfMakingAFolderLeavesNothingAfterTheNextStart) {
    const fs::path out = m_fat.path() / "out";
    for (const char* step : {"hidden folder made", "folder listed", "claim listed", "claim made", "name claimed"}) {
        SCOPED_TRACE(step);
        WaitForAnOddSecond();
        ASSERT_NO_FATAL_FAILURE(MakeFolderKilledAt(out / "made", step));
        (void)win32::RemoveStaleScratch();
        EXPECT_EQ(EntriesUnder(out), std::vector<std::string>{});
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }
}

TEST_P(FatHomeTest, ACleanEndLeavesNoScratchFolder) {
    const fs::path out = m_fat.path() / "out";
    const std::string dir = win32::ProcessScratchDir();
    ASSERT_EQ(dir.rfind(m_fat.path().string(), 0), 0u) << dir;
    std::ofstream(dir + "/page.tmp") << "scratch";
    // Two records on FAT: the second cannot be appended there, and moves the scratch.
    for (const char* name : {".a.AbCd1234.pdf", ".b.AbCd1234.pdf"}) {
        const win32::ScopedFd file = win32::MakeListedHiddenFile((out / name).string(), 0644);
        ASSERT_TRUE(file.valid());
    }
    win32::RemoveProcessScratch();
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Zones, FatHomeTest, ::testing::Values("UTC", "Asia/Shanghai"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == std::string("UTC") ? "Utc" : "UtcPlus8");
                         });

TEST(HiddenOutputNameTest, KnowsOurHiddenNamesOnly) {
    const struct {
        const char* name;
        bool ours;
    } kCases[] = {
        {".report.a1B2c3D4.pdf", true},
        {".my.report.v2.a1B2c3D4.pdf", true},  // dots in the title
        {".report.a1B2c3D4", true},            // no extension
        {"..a1B2c3D4.pdf", true},              // empty title
        {"..report.a1B2c3D4.jpg.Q1w2E3r4T5y6", true},
        {".img2pdf-0123456789abcdef.tmp", true},
        {"report.a1B2c3D4.pdf", false},        // not hidden
        {".report.pdf", false},
        {".a1B2c3D4", false},
        {".report.a1B2c3D.pdf", false},        // seven
        {".report.a1B2-3D4.pdf", false},
        {".report.a1B2c3D4.averyveryverylongext", false},
        {".img2pdf-0123456789abcdeg.tmp", false},
        {".img2pdf-0123456789abcdef.txt", false},
        {".", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::IsHiddenOutputName(c.name), c.ours);
    }
}

TEST_F(ProcessScratchTest, RemoveTreeNeverFollowsLinks) {
    TempDir outside;
    const fs::path keep = outside.WriteFile("keep.txt", "x");
    const fs::path tree = m_cache.path() / "tree";
    fs::create_directories(tree / "a");
    fs::create_directory_symlink(outside.path(), tree / "a" / "link");
    EXPECT_TRUE(win32::RemoveTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_FALSE(win32::RemoveTree("/"));
}

}  // namespace
