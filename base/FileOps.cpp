#include "FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "FileApi.h"
#include "FolderTree.h"
#include "IFoundationUi.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"
#include "ReadWholeFile.h"
#include "ScopedDir.h"
#include "Shell.h"
#include "SystemInfo.h"
#include "Utf.h"

namespace {

// Closes a search on every path out of the loop that reads it.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE find) : m_find(find) {}
    ~ScopedFind() {
        if (valid()) FindClose(m_find);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;
    bool valid() const { return m_find != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_find; }

private:
    HANDLE m_find;
};

using win32::ScopedDir;

bool IsDotOrDotDot(const wchar_t* name) { return std::wstring_view(name) == L"." || std::wstring_view(name) == L".."; }

// Appends the key a name sorts by: its UTF-16 code units, each upper-cased by its simple case
// mapping (surrogates stay as they are), compared as unsigned numbers: the order NTFS lists a
// folder in. Units go in big-endian byte pairs, so comparing the bytes compares the units. The
// mapping is C.UTF-8's whatever the program's locale; ASCII where that locale is missing.
void AppendSortKey(std::wstring_view name, std::string& keys) {
    const auto put = [&keys](uint32_t unit) {
        keys += static_cast<char>(unit >> 8);
        keys += static_cast<char>(unit & 0xFF);
    };
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (const wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        if (code > 0xFFFF) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
            continue;
        }
        uint32_t upper = code;
        if (c >= L'a' && c <= L'z') {
            upper = code - 'a' + 'A';
        } else if (code >= 0x80 && utf8 != static_cast<locale_t>(nullptr)) {
            upper = static_cast<uint32_t>(::towupper_l(c, utf8));
        }
        // A mapping that leaves the unit's range (none in Unicode's simple cases) keeps the unit.
        put(upper <= 0xFFFF ? upper : code);
    }
}

// The entries of one folder in name order. Names, decoded names and keys sit in three pools, so
// a listing costs a few allocations however many entries it has.
class FolderListing {
public:
    struct Entry {
        uint32_t name, nameLength;  // in m_names, NUL-terminated
        uint32_t wide, wideLength;  // in m_wide; U+FFFD where the bytes are no UTF-8
        uint32_t key, keyLength;    // in m_keys
        unsigned char type;         // the listing's d_type
        bool named;                 // the decoded name names the entry again
    };

    // Reads every entry but "." and "..", then sorts them; equal keys (a.png, A.png) by their
    // bytes, so the order never depends on the listing's.
    explicit FolderListing(DIR* dir) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            const std::wstring wide = win32::PathFromNative(name);
            Entry listed{Size(m_names), Size(name), Size(m_wide), Size(wide), Size(m_keys), 0, entry->d_type, true};
            // A name that does not decode comes back with U+FFFD and names nothing then.
            listed.named = wide.find(win32::kReplacementChar) == std::wstring::npos || win32::IsValidUtf8(name);
            m_names.append(name).push_back('\0');
            m_wide += wide;
            AppendSortKey(wide, m_keys);
            listed.keyLength = Size(m_keys) - listed.key;
            m_entries.push_back(listed);
        }
        std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
            const int byKey = Key(a).compare(Key(b));
            return byKey != 0 ? byKey < 0 : Name(a) < Name(b);
        });
    }

    const std::vector<Entry>& Entries() const { return m_entries; }
    const char* NameText(const Entry& e) const { return m_names.data() + e.name; }
    std::wstring_view Wide(const Entry& e) const { return {m_wide.data() + e.wide, e.wideLength}; }

private:
    template <class Text>
    static uint32_t Size(const Text& text) {
        return static_cast<uint32_t>(text.size());
    }
    std::string_view Name(const Entry& e) const { return {m_names.data() + e.name, e.nameLength}; }
    std::string_view Key(const Entry& e) const { return {m_keys.data() + e.key, e.keyLength}; }

    std::string m_names;
    std::wstring m_wide;
    std::string m_keys;
    std::vector<Entry> m_entries;
};

using FolderId = std::pair<uint64_t, uint64_t>;

FolderId IdOf(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// The folders a walk is inside at one point, innermost first: a folder and the chain it lies in.
// Nodes live on the walk's stack.
struct FolderChain {
    FolderId id;
    const FolderChain* outer;
};

bool IsInChain(const FolderChain* chain, const FolderId& id) {
    for (; chain != nullptr; chain = chain->outer) {
        if (chain->id == id) return true;
    }
    return false;
}

// The folders the folder open on `fd` really lies in, by "..", innermost first, up to the root.
std::vector<FolderId> RealAncestors(int fd) {
    std::vector<FolderId> ids;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ids;
    FolderId current = IdOf(st);
    int at = ::dup(fd);
    // Bounded: no real chain of folders is deeper than this.
    for (int depth = 0; at >= 0 && depth < 4096; ++depth) {
        const int parent = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = parent;
        if (at < 0 || ::fstat(at, &st) != 0 || IdOf(st) == current) break;
        current = IdOf(st);
        ids.push_back(current);
    }
    if (at >= 0) ::close(at);
    return ids;
}

// Device numbers of this system's devtmpfs mounts, whose statfs type is tmpfs's.
std::vector<dev_t> DevtmpfsDevices() {
    std::vector<dev_t> devices;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // "<id> <parent> <major>:<minor> <root> <mount point> <options...> - <type> ..."
        std::istringstream fields(line);
        std::string id, parent, device, word;
        fields >> id >> parent >> device;
        while (fields >> word && word != "-") {
        }
        unsigned major = 0, minor = 0;
        if (fields >> word && word == "devtmpfs" && std::sscanf(device.c_str(), "%u:%u", &major, &minor) == 2) {
            devices.push_back(makedev(major, minor));
        }
    }
    return devices;
}

// The kernel's own file systems: files of processes, devices, control groups and tracing, never
// the user's documents, and walking them reads the whole machine.
bool IsKernelFileSystem(int fd, dev_t device) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    static constexpr unsigned long kKernelTypes[] = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
        DEBUGFS_MAGIC,    TRACEFS_MAGIC,    SECURITYFS_MAGIC,   PSTOREFS_MAGIC,     BPF_FS_MAGIC,
        0x62656570 /* configfs */,          0x65735543 /* fusectl */,               0x19800202 /* mqueue */,
        BINFMTFS_MAGIC,   EFIVARFS_MAGIC,   SELINUX_MAGIC,      SMACK_MAGIC,        NSFS_MAGIC};
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (std::find(std::begin(kKernelTypes), std::end(kKernelTypes), type) != std::end(kKernelTypes)) return true;
    if (type != TMPFS_MAGIC) return false;
    static const std::vector<dev_t> devtmpfs = DevtmpfsDevices();
    return std::find(devtmpfs.begin(), devtmpfs.end(), device) != devtmpfs.end();
}

// One walk below a folder. Folders are opened relative to their parent's descriptor and paths
// grow in one buffer. Each folder's entries are read and sorted before any is walked, so only the
// folders on the way down hold their listings.
class FolderWalk {
public:
    FolderWalk(const FoundFileVisitor& found, WalkedFolders& walked) : m_found(found), m_walked(walked) {}

    // Lists the folder open on `fd` (taken over) whose path `path` holds; `path` is left as it
    // came. `inside`: the folders the walk is inside there, the folder itself not included.
    // `byLink`: reached through a link, so its own folders are not those of `inside`. False when
    // the visitor ended the walk.
    bool Walk(int fd, std::wstring& path, const FolderChain* inside, bool byLink) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return Hand(path, false);
        }
        const FolderId id = IdOf(st);
        // A link (or a mount) leading to a folder the walk is inside would walk all of it again:
        // a link to "/" would walk the whole file system. The kernel's own file systems are never
        // entered.
        if (IsInChain(inside, id) || IsKernelFileSystem(fd, st.st_dev)) {
            ::close(fd);
            return true;
        }
        // A folder met again through another link or name is passed over: links forming a cycle
        // or a lattice would otherwise repeat it once per route.
        if (!m_walked.ids.insert(id).second) {
            ::close(fd);
            ++m_walked.skipped;
            return true;
        }
        // Through a link the folders it really lies in join those the walk is inside.
        std::vector<FolderChain> real;
        if (byLink) {
            const std::vector<FolderId> ancestors = RealAncestors(fd);
            real.reserve(ancestors.size());
            for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
                real.push_back({*it, real.empty() ? inside : &real.back()});
            }
        }
        const FolderChain self{id, real.empty() ? inside : &real.back()};
        ScopedDir dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return Hand(path, false);
        }
        return WalkEntries(dir.get(), path, &self);
    }

private:
    bool WalkEntries(DIR* dir, std::wstring& path, const FolderChain* inside) {
        const size_t base = path.size();
        const int dirFd = ::dirfd(dir);
        const FolderListing listing(dir);
        bool goOn = true;
        for (const FolderListing::Entry& entry : listing.Entries()) {
            path.resize(base);
            if (path.empty() || path.back() != kPathSep) path += kPathSep;
            path += listing.Wide(entry);
            goOn = entry.named ? Enter(dirFd, entry.type, listing.NameText(entry), path, inside) : Hand(path, false);
            if (!goOn) break;
        }
        path.resize(base);
        return goOn;
    }

    bool Enter(int dirFd, unsigned char type, const char* name, std::wstring& path, const FolderChain* inside) {
        bool byLink = false;
        if (type == DT_LNK || type == DT_UNKNOWN) type = TypeFollowingLinks(dirFd, name, byLink);
        if (type != DT_DIR) return Hand(path, type == DT_REG);
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Hand(path, false);
        return Walk(fd, path, inside, byLink);
    }

    // The type of what a link or an untyped entry names; a dangling link is a link. `byLink`:
    // the entry is a link.
    static unsigned char TypeFollowingLinks(int dirFd, const char* name, bool& byLink) {
        struct stat st {};
        byLink = ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
        if (byLink && ::fstatat(dirFd, name, &st, 0) != 0) return DT_LNK;
        if (S_ISDIR(st.st_mode)) return DT_DIR;
        return S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }

    bool Hand(const std::wstring& path, bool regular) { return m_found(std::wstring(path), regular); }

    const FoundFileVisitor& m_found;
    WalkedFolders& m_walked;
};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Mount-table fields escape blanks, tabs, newlines and backslashes as three octal digits.
std::string UnescapeMountField(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
                           IsOctal(field[i + 2]) && IsOctal(field[i + 3]);
        if (octal) {
            text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool IsOneOf(const std::string& type, std::initializer_list<std::string_view> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// GetDriveTypeW's answer for one mount, or -1 for a pseudo file system that is no drive.
int DriveTypeOf(const std::string& device, const std::string& type,
                const std::function<bool(const std::string&)>& isRemovable) {
    if (IsOneOf(type, {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue", "securityfs", "debugfs",
                       "tracefs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc",
                       "efivarfs", "selinuxfs", "nsfs", "rpc_pipefs", "nfsd"})) {
        return -1;
    }
    if (IsOneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs"})) return kDriveRemote;
    if (IsOneOf(type, {"iso9660", "udf"})) return kDriveCdRom;
    if (IsOneOf(type, {"tmpfs", "ramfs"})) return kDriveRamDisk;
    if (device.rfind("/dev/", 0) == 0) return isRemovable && isRemovable(device) ? kDriveRemovable : kDriveFixed;
    return kDriveUnknown;
}

}  // namespace

void ListFilesRecursive(const wchar_t* path, std::vector<std::wstring>& out) {
    if (!path) return;
    WalkFiles(path, [&out](std::wstring&& found, bool) {
        out.push_back(std::move(found));
        return true;
    });
}

bool WalkFiles(const std::wstring& path, const FoundFileVisitor& found, WalkedFolders& walked) {
    if (path.empty()) return true;
    const std::string native = win32::PathToNative(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return found(std::wstring(path), S_ISREG(st.st_mode));
    std::wstring folder(path);
    if (folder.size() > 1 && folder.back() == kPathSep) folder.pop_back();
    FolderWalk walk(found, walked);
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found(std::move(folder), false);
    // The named folder's own place counts as reached by a link: a link below it back to a folder
    // it lies in is not followed.
    return walk.Walk(fd, folder, nullptr, true);
}

bool WalkFiles(const std::wstring& path, const FoundFileVisitor& found) {
    WalkedFolders walked;
    return WalkFiles(path, found, walked);
}

std::wstring StripTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && path.back() == kPathSep) path.pop_back();
    return path;
}

uint64_t GetDiskFreeBytes(std::wstring path) {
    // Without drive letters, only an absolute path names a file system for sure.
    if (path.empty() || path[0] != kPathSep) return 0;
    std::wstring probe = StripTrailingSeparators(path);
    while (!PathFileExistsW(probe.c_str())) {
        const size_t slash = probe.rfind(kPathSep);
        probe = slash == 0 ? std::wstring(kPathSepStr) : StripTrailingSeparators(probe.substr(0, slash));
    }
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}

std::vector<std::pair<std::wstring, int>> ParseMountTable(const std::string& mounts,
                                                          const std::function<bool(const std::string&)>& isRemovable) {
    std::vector<std::pair<std::wstring, int>> drives;
    std::istringstream lines(mounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        const int driveType = DriveTypeOf(UnescapeMountField(device), type, isRemovable);
        if (driveType < 0) continue;
        std::wstring root = win32::PathFromNative(UnescapeMountField(mountPoint));
        if (root.empty() || root[0] != kPathSep) continue;
        if (root.back() != kPathSep) root += kPathSep;
        // A later mount on the same point hides the earlier one.
        std::erase_if(drives, [&root](const auto& d) { return d.first == root; });
        drives.emplace_back(std::move(root), driveType);
    }
    return drives;
}

bool IsRemovableBlockDevice(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path node = fs::canonical(device, ec);  // /dev/mapper/x and /dev/disk/by-* are links
    if (ec) node = device;
    const std::string name = node.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    const fs::path sysEntry = fs::canonical(fs::path("/sys/class/block") / name, ec);
    if (ec) return false;
    // A partition's sysfs folder sits inside its disk's folder.
    const std::string disk =
        fs::exists(sysEntry / "partition", ec) ? sysEntry.parent_path().filename().string() : name;
    std::string flag;
    return win32::ReadWholeFile((fs::path("/sys/block") / disk / "removable").string(), flag) && !flag.empty() &&
           flag[0] == '1';
}

void GetDrivesByType(std::map<int, std::vector<std::wstring>>& drives) {
    std::string text;
    (void)win32::ReadWholeFile("/proc/self/mounts", text);  // unreadable: no drives
    for (const auto& [root, type] : ParseMountTable(text, IsRemovableBlockDevice)) {
        // Single files bound into place (a container's /etc/hosts) are no drives.
        if (!PathIsDirectoryW(root.c_str())) continue;
        drives[type].push_back(root);
        drives[kAllDrives].push_back(root);
    }
}

bool DeleteFolder(SStringW path) {
    std::wstring target = path.str();
    ToBackslashes(target);
    target = StripTrailingSeparators(target);
    if (target.empty()) return false;
    const std::string native = win32::PathToNative(target);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(native.c_str()) == 0;
    std::error_code ec;
    if (std::filesystem::canonical(native, ec) == "/") return false;
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool cleared = win32::ClearFolderAt(fd, st.st_dev);
    return ::rmdir(native.c_str()) == 0 && cleared;
}

void DeleteMagickTempFiles(std::wstring folder) {
    // An empty text would make the folder the file-system root.
    if (folder.empty()) return;
    if (folder.back() != kPathSep) folder += kPathSep;
    WIN32_FIND_DATAW data{};
    const ScopedFind find(FindFirstFileW((folder + L"magick-*").c_str(), &data));
    if (!find.valid()) return;
    do {
        if (IsDotOrDotDot(data.cFileName)) continue;
        const std::wstring full = folder + data.cFileName;
        if (PathIsDirectoryW(full.c_str())) continue;
        (void)DeleteFileW(full.c_str());
    } while (FindNextFileW(find.get(), &data));
}

void ShowFileInExplorer(HWND owner, SStringW path) {
    if (path.IsEmpty()) return;
    std::wstring folder = GetDirOfPathStd(path.str());
    if (folder.empty()) folder = L".";
    ShellExecuteW(owner, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void OpenFolderInExplorer(HWND owner, SStringW folder) {
    if (PathIsDirectoryW(folder)) {
        ShellExecuteW(owner, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    if (CreateDirTree(folder)) return;
    IFoundationUi& ui = FoundationUi();
    const std::wstring context = L"text";
    ui.ShowTipBox(ui.Translate(L"提示", context), {folder.str(), ui.Translate(L"该目录不存在", context)},
                  ui.Translate(L"确认", context), ui.Translate(L"取消", context));
}
