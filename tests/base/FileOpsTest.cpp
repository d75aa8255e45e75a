#include "FileOps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DescriptorProbe.h"
#include "RecordingFoundationUi.h"
#include "ScopedEnv.h"
#include "ScopedFd.h"
#include "Shell.h"
#include "TempDir.h"
#include "Utf.h"

namespace fs = std::filesystem;
using testing_support::RecordingFoundationUi;
using testing_support::TempDir;

namespace {

std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::wstring> List(const std::wstring& path) {
    std::vector<std::wstring> out;
    ListFilesRecursive(path.c_str(), out);
    return out;
}

// What a walk of `root` hands on, as far as its first 1000 entries: a walk that repeats itself
// is stopped long before it would end (or exhaust the machine) on its own, and the test fails
// readably. Each folder on the way down holds a descriptor, so a few dozen more than are open
// bound its depth too (a folder it cannot open is handed on as an entry): a cycle walked
// without end would otherwise overflow the stack before it handed on anything. `completed` says
// whether the walk ended by itself.
std::vector<std::wstring> BoundedWalk(const std::wstring& root, bool& completed) {
    rlimit saved{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto open = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    const rlimit capped{std::min(saved.rlim_cur, open + 64), saved.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &capped), 0);
    std::vector<std::wstring> found;
    completed = WalkFiles(root, [&found](std::wstring&& path, bool) {
        found.push_back(std::move(path));
        return found.size() < 1000;
    });
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    return found;
}

// Files the shell would have opened; installed for the test's lifetime.
class OpenedFiles {
public:
    OpenedFiles() {
        win32::SetShellExecuteRecorder(
            [this](const std::wstring& verb, const std::wstring& file, const std::wstring& parameters) {
                EXPECT_EQ(verb, L"open");
                EXPECT_EQ(parameters, L"");
                files.push_back(file);
            });
    }
    ~OpenedFiles() { win32::SetShellExecuteRecorder(nullptr); }
    std::vector<std::wstring> files;
};

}  // namespace

TEST(FileOpsTest, ListExpandsFoldersDepthFirst) {
    TempDir dir;
    dir.WriteFile("photos/a.jpg", "");
    dir.WriteFile("photos/sub/b.jpg", "");
    dir.WriteFile("photos/sub/deeper/c d.jpg", "");
    dir.WriteFile("photos/.git/config", "");
    dir.WriteFile("photos/中 文 $x %s.png", "");
    dir.WriteFile("photos/new\nline \"q\".pdf", "");
    fs::create_directory(dir.path() / "photos" / "empty");
    const std::wstring root = dir.Wide() + L"/photos";
    const std::vector<std::wstring> want = Sorted({
        root + L"/a.jpg", root + L"/sub/b.jpg", root + L"/sub/deeper/c d.jpg", root + L"/.git/config",
        root + L"/中 文 $x %s.png", root + L"/new\nline \"q\".pdf"});
    EXPECT_EQ(Sorted(List(root)), want);
    EXPECT_EQ(Sorted(List(root + L"/")), want);  // one trailing separator dropped, one between

    // A sub-folder's files come together, where the sub-folder was met.
    const auto listed = List(root);
    const auto first = std::find_if(listed.begin(), listed.end(), [&](const auto& p) { return p.find(L"/sub/") != std::wstring::npos; });
    ASSERT_NE(first, listed.end());
    EXPECT_EQ(std::count_if(first, first + 2, [&](const auto& p) { return p.find(L"/sub/") != std::wstring::npos; }), 2);
}

TEST(FileOpsTest, ListOfAFileAMissingPathOrNull) {
    TempDir dir;
    dir.WriteFile("a b.jpg", "");
    std::vector<std::wstring> out = {L"kept"};
    ListFilesRecursive((dir.Wide() + L"/a b.jpg").c_str(), out);
    ListFilesRecursive((dir.Wide() + L"/missing").c_str(), out);
    ListFilesRecursive((dir.Wide() + L"/a b.jpg/x").c_str(), out);
    ListFilesRecursive(nullptr, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"kept", dir.Wide() + L"/a b.jpg"}));
}

TEST(FileOpsTest, ListFollowsLinksButNotIntoACycle) {
    TempDir dir;
    dir.WriteFile("tree/x.jpg", "");
    dir.WriteFile("tree/a/y.jpg", "");
    dir.WriteFile("outside/z.jpg", "");
    fs::create_directory_symlink(dir.path() / "tree", dir.path() / "tree" / "a" / "loop");  // back to the top
    fs::create_directory_symlink(dir.path() / "tree" / "a", dir.path() / "tree" / "a" / "self");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "out");
    fs::create_directory_symlink(dir.path() / "tree" / "a", dir.path() / "tree" / "sibling");
    const std::wstring root = dir.Wide() + L"/tree";
    // "a" is met before the link "sibling" to it, so its file is listed once, under "a".
    bool completed = false;
    const std::vector<std::wstring> found = BoundedWalk(root, completed);
    EXPECT_TRUE(completed) << "the walk went round the cycle";
    const std::vector<std::wstring> want = {root + L"/a/y.jpg", root + L"/out/z.jpg", root + L"/x.jpg"};
    ASSERT_EQ(found.size(), want.size());  // not a thousand paths printed
    EXPECT_EQ(found, want);
}

// Each folder is walked once however many links lead to it: a lattice of links would otherwise
// give one path per route (2^23 here) and never end in practice.
TEST(FileOpsTest, EachFolderIsWalkedOnceWhateverLinksLeadToIt) {
    TempDir dir;
    constexpr int kLevels = 24;
    for (int i = 0; i < kLevels; ++i) fs::create_directories(dir.path() / "lattice" / ("d" + std::to_string(i)));
    for (int i = 0; i + 1 < kLevels; ++i) {
        const fs::path from = dir.path() / "lattice" / ("d" + std::to_string(i));
        const fs::path to = dir.path() / "lattice" / ("d" + std::to_string(i + 1));
        fs::create_directory_symlink(to, from / "left");
        fs::create_directory_symlink(to, from / "right");
    }
    dir.WriteFile("lattice/d" + std::to_string(kLevels - 1) + "/end.pdf", "");
    // A ring of three folders, each linking to the next.
    for (const char* name : {"x", "y", "z"}) dir.WriteFile(std::string("ring/") + name + "/" + name + ".png", "");
    fs::create_directory_symlink(dir.path() / "ring" / "y", dir.path() / "ring" / "x" / "next");
    fs::create_directory_symlink(dir.path() / "ring" / "z", dir.path() / "ring" / "y" / "next");
    fs::create_directory_symlink(dir.path() / "ring" / "x", dir.path() / "ring" / "z" / "next");

    std::wstring deepest = dir.Wide() + L"/lattice/d0";
    for (int i = 0; i + 1 < kLevels; ++i) deepest += L"/left";
    const std::wstring ring = dir.Wide() + L"/ring/x";
    const struct {
        const char* name;
        std::wstring root;
        std::vector<std::wstring> want;
    } kCases[] = {
        {"lattice", dir.Wide() + L"/lattice/d0", {deepest + L"/end.pdf"}},
        {"ring", ring, {ring + L"/next/next/z.png", ring + L"/next/y.png", ring + L"/x.png"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        const std::vector<std::wstring> found = BoundedWalk(c.root, completed);
        EXPECT_TRUE(completed);
        ASSERT_EQ(found.size(), c.want.size());
        EXPECT_EQ(found, c.want);
    }
}

// The types of this system's mounts by mount point, as /proc/self/mountinfo gives them.
std::string MountType(const std::string& mountPoint) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    std::string type;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (words.size() > 4 && words[4] == mountPoint && dash != words.end() && dash + 1 != words.end()) type = dash[1];
    }
    return type;
}

// A dropped folder holding a link to the root, to a folder it lies in, or into the kernel's own
// file systems gives its own files only: a link to a folder the walk is inside is not followed,
// and proc, sysfs, devpts or devtmpfs are never entered, also when named themselves.
TEST(FileOpsTest, LinksToFoldersTheWalkIsInsideAndKernelFileSystemsAreNotWalked) {
    TempDir dir;
    struct Case {
        std::string name;
        fs::path target;
    };
    std::vector<Case> cases = {{"root", "/"}, {"up", dir.path()}, {"proc", "/proc"}, {"sys", "/sys"},
                               {"pts", "/dev/pts"}, {"self", "/proc/self/fd"}};
    if (MountType("/dev") == "devtmpfs") cases.push_back({"dev", "/dev"});
    const auto walk = [](const std::wstring& root, std::vector<std::wstring>& found) {
        // Stops a walk that went astray long before it would end on its own.
        return WalkFiles(root, [&found](std::wstring&& path, bool) {
            found.push_back(std::move(path));
            return found.size() < 1000;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "dropped-" + c.name;
        dir.WriteFile(folder + "/keep.pdf", "");
        fs::create_directory_symlink(c.target, dir.path() / folder / c.name);
        std::vector<std::wstring> found;
        EXPECT_TRUE(walk(dir.Wide() + L"/" + win32::DecodeUtf8(folder), found));
        EXPECT_EQ(found, std::vector<std::wstring>{dir.Wide() + L"/" + win32::DecodeUtf8(folder) + L"/keep.pdf"});
    }
    // Reached through a link to a folder elsewhere, a link back to a folder the walk started inside.
    TempDir elsewhere;
    elsewhere.WriteFile("o.pdf", "");
    fs::create_directory_symlink(dir.path(), elsewhere.path() / "home");
    dir.WriteFile("via/keep.pdf", "");
    fs::create_directory_symlink(elsewhere.path(), dir.path() / "via" / "other");
    std::vector<std::wstring> found;
    EXPECT_TRUE(walk(dir.Wide() + L"/via", found));
    EXPECT_EQ(found, (std::vector<std::wstring>{dir.Wide() + L"/via/keep.pdf", dir.Wide() + L"/via/other/o.pdf"}));
    for (const wchar_t* named : {L"/proc", L"/sys"}) {
        SCOPED_TRACE(win32::EncodeUtf8(named));
        found.clear();
        EXPECT_TRUE(walk(named, found));
        EXPECT_TRUE(found.empty()) << found.size() << " found, the first " << win32::EncodeUtf8(found.front());
    }
}

// The folders of one load are shared between its names: a folder that a second name (or a link
// below it) leads to again gives nothing more, and the walk counts it as skipped.
TEST(FileOpsTest, AFolderTwoNamesOfOneLoadLeadToIsWalkedOnce) {
    TempDir dir;
    dir.WriteFile("photos/a.jpg", "");
    dir.WriteFile("photos/trip/b.jpg", "");
    fs::create_directory_symlink(dir.path() / "photos", dir.path() / "again");
    WalkedFolders walked;
    std::vector<std::wstring> found;
    const auto collect = [&found](std::wstring&& path, bool regular) {
        EXPECT_TRUE(regular);
        found.push_back(std::move(path));
        return true;
    };
    EXPECT_TRUE(WalkFiles(dir.Wide() + L"/photos", collect, walked));
    EXPECT_EQ(walked.skipped, 0u);
    EXPECT_TRUE(WalkFiles(dir.Wide() + L"/again", collect, walked));
    EXPECT_TRUE(WalkFiles(dir.Wide() + L"/photos/trip", collect, walked));
    EXPECT_EQ(walked.skipped, 2u);
    EXPECT_EQ(found, (std::vector<std::wstring>{dir.Wide() + L"/photos/a.jpg", dir.Wide() + L"/photos/trip/b.jpg"}));
    // A walk of its own starts afresh.
    found.clear();
    EXPECT_TRUE(WalkFiles(dir.Wide() + L"/again", collect));
    EXPECT_EQ(found, (std::vector<std::wstring>{dir.Wide() + L"/again/a.jpg", dir.Wide() + L"/again/trip/b.jpg"}));
}

// Entries come sorted by name, compared as UTF-16 code units upper-cased one by one, whatever
// order the folder was written in or the file system lists it in; a sub-folder's files come where
// its name sorts. Equal keys fall back to the bytes, so the order never depends on the listing.
TEST(FileOpsTest, EntriesOfEachFolderComeInUpperCasedNameOrder) {
    TempDir dir;
    const std::vector<std::string> shuffled = {
        "page10.png", "Zebra.png", "page11.png", "page06.png", "\xef\xbf\xa6.png", "page03.png", "b.png",
        "page05.png", "_notes.png", "page04.png", "a.png", "page07.png", "\xc3\x97.png", "page01.png",
        "\xf0\x9f\x98\x80.png", "page02.png", "A.png", "M/2.png", "page12.png", "\xc3\xa9.png", "page08.png",
        "a2.png", "M/1.png", "page09.png"};
    for (const std::string& name : shuffled) dir.WriteFile("pages/" + name, "");
    const std::string invalid = "pages/\xff.png";  // no UTF-8: listed, never named again
    std::ofstream(dir.path() / invalid);
    const std::wstring root = dir.Wide() + L"/pages/";
    std::vector<std::wstring> want = {root + L"A.png", root + L"a.png", root + L"a2.png", root + L"b.png",
                                      root + L"M/1.png", root + L"M/2.png"};
    for (int i = 1; i <= 12; ++i) want.push_back(root + (i < 10 ? L"page0" : L"page") + std::to_wstring(i) + L".png");
    // '_' sorts after 'Z' upper-cased; é (É, U+00C9) before × (U+00D7); the emoji's surrogates
    // (U+D83D...) before U+FFE6; the undecodable name's U+FFFD last.
    for (const wchar_t* name : {L"Zebra.png", L"_notes.png", L"\u00e9.png", L"\u00d7.png", L"\U0001F600.png",
                                L"\uFFE6.png"}) {
        want.push_back(root + name);
    }
    want.push_back(win32::PathFromNative((dir.path() / invalid).string()));
    std::vector<std::wstring> found;
    EXPECT_TRUE(WalkFiles(dir.Wide() + L"/pages", [&found](std::wstring&& path, bool) {
        found.push_back(std::move(path));
        return true;
    }));
    EXPECT_EQ(found, want);
    EXPECT_EQ(List(dir.Wide() + L"/pages"), want);
}

TEST(FileOpsTest, ListKeepsEntriesThatAreNoFolders) {
    TempDir dir;
    dir.WriteFile("d/file", "");
    ASSERT_EQ(mkfifo((dir.path() / "d" / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "d" / "dangling");
    const std::wstring root = dir.Wide() + L"/d";
    EXPECT_EQ(Sorted(List(root)), Sorted({root + L"/file", root + L"/fifo", root + L"/dangling"}));
}

TEST(FileOpsTest, AFullDiskIsNoRoomAQuotaOrAFileSizeLimit) {
    const struct {
        int err;
        bool full;
    } kCases[] = {{ENOSPC, true}, {EDQUOT, true}, {EFBIG, true}, {0, false}, {EIO, false}, {EACCES, false},
                  {ENOENT, false}, {EROFS, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(IsDiskFullError(c.err), c.full);
    }
}

// A shortage of descriptors says what it is; only what is left blames the output path.
TEST(FileOpsTest, AnOutputFailureIsNamedByItsErrno) {
    const struct {
        int err;
        const wchar_t* text;
    } kCases[] = {
        {EMFILE, L"文件资源耗尽"},       {ENFILE, L"系统文件资源耗尽"}, {ENOSPC, L"硬件(磁盘)存储空间不足"},
        {EDQUOT, L"硬件(磁盘)存储空间不足"}, {ENOTDIR, L"输出路径错误"},  {EACCES, L"输出路径错误"},
        {0, L"输出路径错误"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.err);
        EXPECT_STREQ(OutputFailureText(c.err), c.text);
        EXPECT_EQ(IsDescriptorShortage(c.err), c.err == EMFILE || c.err == ENFILE);
        EXPECT_EQ(DescriptorShortageText(c.err) != nullptr, IsDescriptorShortage(c.err));
    }
}

TEST(FileOpsTest, DiskFreeBytesOfAbsolutePaths) {
    TempDir dir;
    dir.WriteFile("file", "x");
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
    const uint64_t expected = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // Other tests write meanwhile; the same file system is all that matters here.
    const uint64_t tolerance = 256ULL << 20;
    for (const std::wstring& path : {dir.Wide(), dir.Wide(true), dir.Wide() + L"/missing/deeper/x.pdf",
                                     dir.Wide() + L"/file", dir.Wide() + L"/file/below"}) {
        SCOPED_TRACE(win32::EncodeUtf8(path));
        const uint64_t got = GetDiskFreeBytes(path);
        EXPECT_LE(got, expected + tolerance);
        EXPECT_GE(got + tolerance, expected);
    }
    for (const wchar_t* path : {L"", L"relative/out", L"out", L"C:/out"}) {
        SCOPED_TRACE(win32::EncodeUtf8(path));
        EXPECT_EQ(GetDiskFreeBytes(path), 0u);
    }
}

TEST(FileOpsTest, MountTableBecomesDrives) {
    const std::string mounts =
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "devpts /dev/pts devpts rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "mqueue /dev/mqueue mqueue rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "//host/share /mnt/smb cifs rw 0 0\n"
        "user@host: /mnt/ssh fuse.sshfs rw 0 0\n"
        "/dev/sr0 /media/cd iso9660 ro 0 0\n"
        "none /mnt/ram ramfs rw 0 0\n"
        "/dev/sda3 /home/a\\134b\\012c ext4 rw 0 0\n"
        "/dev/sda4 /mnt/中文 btrfs rw 0 0\n"
        "overlay /var/lib/x overlay rw 0 0\n"
        "tmpfs /run tmpfs rw,nosuid 0 0\n"  // mounted again: counts once, in its last place
        "garbage\n"
        "\n";
    std::vector<std::string> asked;
    const auto drives = ParseMountTable(mounts, [&asked](const std::string& device) {
        asked.push_back(device);
        return device == "/dev/sdb1";
    });
    const std::vector<std::pair<std::wstring, int>> want = {
        {L"/", kDriveFixed},
        {L"/media/usb stick/", kDriveRemovable},
        {L"/mnt/nfs/", kDriveRemote},
        {L"/mnt/smb/", kDriveRemote},
        {L"/mnt/ssh/", kDriveRemote},
        {L"/media/cd/", kDriveCdRom},
        {L"/mnt/ram/", kDriveRamDisk},
        {L"/home/a\\b\nc/", kDriveFixed},
        {L"/mnt/中文/", kDriveFixed},
        {L"/var/lib/x/", kDriveUnknown},
        {L"/run/", kDriveRamDisk},
    };
    EXPECT_EQ(drives, want);
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sda2", "/dev/sdb1", "/dev/sda3", "/dev/sda4"}));
}

TEST(FileOpsTest, RemovableAnswerForUnknownDevices) {
    EXPECT_FALSE(IsRemovableBlockDevice("/dev/no-such-device"));
    EXPECT_FALSE(IsRemovableBlockDevice(""));
    EXPECT_FALSE(IsRemovableBlockDevice("/dev/.."));
}

TEST(FileOpsTest, DrivesOfThisSystem) {
    std::map<int, std::vector<std::wstring>> drives;
    drives[kDriveFixed].push_back(L"kept");
    GetDrivesByType(drives);
    ASSERT_TRUE(drives.count(kAllDrives));
    const auto& all = drives[kAllDrives];
    EXPECT_NE(std::find(all.begin(), all.end(), L"/"), all.end());
    size_t typed = 0;
    for (const auto& [type, roots] : drives) {
        if (type == kAllDrives) continue;
        typed += roots.size();
        for (const auto& root : roots) {
            if (root == L"kept") continue;
            EXPECT_EQ(root.back(), L'/');
            EXPECT_NE(std::find(all.begin(), all.end(), root), all.end());
        }
    }
    EXPECT_EQ(typed, all.size() + 1);
    EXPECT_EQ(std::find(all.begin(), all.end(), L"/proc/"), all.end());
}

TEST(FileOpsTest, DeleteFolderRemovesTheTreeButNothingOutside) {
    TempDir dir;
    dir.WriteFile("work/a.txt", "");
    dir.WriteFile("work/.hidden/b 中.txt", "");
    dir.WriteFile("work/sub/deeper/c", "");
    dir.WriteFile("outside/keep.txt", "keep");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "work" / "sub" / "link-out");
    fs::create_symlink(dir.path() / "outside" / "keep.txt", dir.path() / "work" / "file-link");
    fs::create_directory_symlink(dir.path() / "work", dir.path() / "work" / "sub" / "loop");

    EXPECT_TRUE(DeleteFolder(SStringW(dir.Wide() + L"/work/")));
    EXPECT_FALSE(fs::exists(dir.path() / "work"));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "outside" / "keep.txt"), "keep");
    EXPECT_FALSE(DeleteFolder(SStringW(dir.Wide() + L"/work")));  // gone: nothing to delete
}

TEST(FileOpsTest, DeleteFolderOfAFileOrALink) {
    TempDir dir;
    dir.WriteFile("single $x.txt", "");
    dir.WriteFile("target/keep", "keep");
    fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");

    EXPECT_TRUE(DeleteFolder(SStringW(dir.Wide() + L"/single $x.txt")));
    EXPECT_FALSE(fs::exists(dir.path() / "single $x.txt"));
    EXPECT_TRUE(DeleteFolder(SStringW(dir.Wide() + L"/link/")));  // the link goes, not its target
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "target" / "keep"), "keep");
    EXPECT_FALSE(DeleteFolder(SStringW(dir.Wide() + L"/missing")));
    EXPECT_FALSE(DeleteFolder(SStringW()));
}

TEST(FileOpsTest, MagickTempFilesGoOthersStay) {
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing);
        TempDir dir;
        for (const char* name : {"magick-12AB", "magick-", "Magick-1", "old magick-1", "sub/magick-2", "target"}) {
            dir.WriteFile(name, "");
        }
        fs::create_directory(dir.path() / "magick-dir");
        fs::create_symlink(dir.path() / "target", dir.path() / "magick-link");
        DeleteMagickTempFiles(dir.Wide(trailing));
        std::set<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            left.insert(fs::relative(entry.path(), dir.path()).string());
        }
        EXPECT_EQ(left, (std::set<std::string>{"Magick-1", "old magick-1", "sub", "sub/magick-2", "magick-dir",
                                               "target"}));
    }
    DeleteMagickTempFiles(L"");  // no folder: nothing happens
}

TEST(FileOpsTest, ShowFileOpensItsFolder) {
    OpenedFiles opened;
    TempDir dir;
    dir.WriteFile("中 文/a \"b\" %s.pdf", "");
    ShowFileInExplorer(nullptr, SStringW(dir.Wide() + L"/中 文/a \"b\" %s.pdf"));
    ShowFileInExplorer(nullptr, SStringW(dir.Wide() + L"/missing/a.pdf"));  // nothing to open
    ShowFileInExplorer(nullptr, SStringW());
    EXPECT_EQ(opened.files, (std::vector<std::wstring>{dir.Wide() + L"/中 文/"}));
}

TEST(FileOpsTest, OpenFolderOpensCreatesOrTells) {
    OpenedFiles opened;
    RecordingFoundationUi ui;
    TempDir dir;
    dir.WriteFile("file", "x");

    OpenFolderInExplorer(nullptr, SStringW(dir.Wide() + L"/"));
    EXPECT_EQ(opened.files, (std::vector<std::wstring>{dir.Wide() + L"/"}));

    // A missing folder is created and not opened.
    OpenFolderInExplorer(nullptr, SStringW(dir.Wide() + L"/new 目录/x"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "new 目录" / "x"));
    EXPECT_EQ(opened.files.size(), 1u);
    EXPECT_TRUE(ui.tipBoxes.empty());

    // One that cannot be created is reported; the path is shown as it is.
    const std::wstring blocked = dir.Wide() + L"/file/sub";
    OpenFolderInExplorer(nullptr, SStringW(blocked));
    EXPECT_EQ(opened.files.size(), 1u);
    ASSERT_EQ(ui.tipBoxes.size(), 1u);
    const auto& box = ui.tipBoxes[0];
    EXPECT_EQ(box.title, RecordingFoundationUi::Marked(L"提示", L"text"));
    EXPECT_EQ(box.lines, (std::vector<std::wstring>{blocked, RecordingFoundationUi::Marked(L"该目录不存在", L"text")}));
    EXPECT_EQ(box.okText, RecordingFoundationUi::Marked(L"确认", L"text"));
    EXPECT_EQ(box.cancelText, RecordingFoundationUi::Marked(L"取消", L"text"));
}

// The desktop's opener must not inherit what the program holds open (sources, outputs, pipes):
// a stand-in opener first on PATH writes the descriptors it was started with.
TEST(FileOpsTest, TheOpenerGetsOnlyTheThreeStandardDescriptors) {
    TempDir dir;
    const fs::path report = dir.path() / "descriptors";
    testing_support::WriteDescriptorProbe(dir.path() / "bin" / "xdg-open", report);
    const char* oldPath = std::getenv("PATH");
    testing_support::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":" + (oldPath ? oldPath : ""));
    win32::SetShellExecuteRecorder(nullptr);
    dir.WriteFile("out/a.pdf", "%PDF-");
    // Held open without close-on-exec, as a library might.
    const win32::ScopedFd held(::open((dir.path() / "out" / "a.pdf").c_str(), O_RDONLY));
    ASSERT_TRUE(held.valid());
    const std::function<void()> kStarts[] = {
        [&] { ShowFileInExplorer(nullptr, SStringW(dir.Wide() + L"/out/a.pdf")); },
        [&] { OpenFolderInExplorer(nullptr, SStringW(dir.Wide() + L"/out")); },
    };
    for (const auto& start : kStarts) {
        fs::remove(report);
        start();
        EXPECT_EQ(testing_support::AwaitDescriptorReport(report), "0 1 2");
    }
}
