#include "PendingOutput.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

#include "DescriptorPath.h"
#include "NoReplaceRename.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "ProcessScratch.h"
#include "TextConvert.h"
#include "WinTypes.h"

namespace {

constexpr int kLastNumber = 65534;
// The temporary name keeps at most this much of the final name, so it stays within NAME_MAX.
constexpr size_t kTempTitleChars = 48;

// Final names claimed by runs of this process that have not committed yet.
struct Claims {
    std::mutex mutex;
    std::set<std::wstring> names;
};

Claims& ClaimTable() {
    static Claims* claims = new Claims;  // used by workers up to the process's end
    return *claims;
}

bool EntryExists(const std::wstring& path) {
    struct stat st {};
    return ::lstat(ToUtf8(path).c_str(), &st) == 0 || errno != ENOENT;
}

void Release(const std::wstring& path) {
    if (path.empty()) return;
    Claims& claims = ClaimTable();
    std::lock_guard<std::mutex> lock(claims.mutex);
    claims.names.erase(path);
}

std::atomic<std::wstring (*)()> g_tagSource{nullptr};
std::wstring TempTag() {
    const auto source = g_tagSource.load();
    return source != nullptr ? source() : RandomAlnumString(8);
}

// ".<title>.<random>.<ext>": hidden, unique, and the extension stays last because engines
// pick the format by it.
std::wstring TempNameFor(const std::wstring& finalPath) {
    const size_t slash = finalPath.rfind(kPathSep);
    const std::wstring folder = finalPath.substr(0, slash + 1);
    const std::wstring fileName = finalPath.substr(slash + 1);
    const size_t dot = fileName.rfind(L'.');
    std::wstring title = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? std::wstring() : fileName.substr(dot);
    if (title.size() > kTempTitleChars) title.resize(kTempTitleChars);
    return folder + L"." + title + L"." + TempTag() + (ext.size() <= 16 ? ext : std::wstring());
}

std::string LeafOf(const std::wstring& path) { return ToUtf8(path.substr(path.rfind(kPathSep) + 1)); }


// File systems without hard links (FAT, exFAT, some FUSE ones) and a missing /proc.
bool LinkUnsupported(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == ENOENT || err == EMLINK || err == EXDEV;
}

}  // namespace

PendingOutput::~PendingOutput() { Discard(); }

void PendingOutput::SetTempTagSource(std::wstring (*source)()) { g_tagSource = source; }

bool PendingOutput::Begin(const std::wstring& folder, const std::wstring& name, const std::wstring& extension) {
    Discard();
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    m_folder = folder;
    m_name = name;
    m_extension = extension;
    return ClaimAndCreate(Style::kNumbered);
}

bool PendingOutput::BeginAt(const std::wstring& path) {
    Discard();
    const size_t slash = path.rfind(kPathSep);
    if (slash == std::wstring::npos || slash + 1 == path.size()) {
        errno = EINVAL;
        return false;
    }
    m_path = path;
    return ClaimAndCreate(Style::kSuffixed);
}

bool PendingOutput::ClaimFreeName(Style style) {
    Claims& claims = ClaimTable();
    std::lock_guard<std::mutex> lock(claims.mutex);
    const long long first = style == Style::kNumbered ? 0 : -1;
    const long long last = style == Style::kNumbered ? kLastNumber : INT_MAX;
    for (long long n = first; n <= last; ++n) {
        const std::wstring candidate =
            style == Style::kNumbered
                ? NumberedPath(SStringW(m_folder), SStringW(m_name), SStringW(m_extension), static_cast<int>(n)).str()
                : SuffixedPath(SStringW(m_path), n).str();
        if (candidate.empty() || candidate.size() >= MAX_PATH) break;
        if (claims.names.count(candidate) != 0 || EntryExists(candidate)) continue;
        claims.names.insert(candidate);
        m_final = candidate;
        m_claimed = true;
        return true;
    }
    errno = ENAMETOOLONG;
    return false;
}

bool PendingOutput::ClaimAndCreate(Style style) {
    m_style = style;
    m_final.clear();
    if (!ClaimFreeName(style)) return false;
    // Every later step goes through this folder as it was opened, whatever its path names later.
    const std::wstring folder = m_final.substr(0, m_final.rfind(kPathSep) + 1);
    m_folderFd.Reset(::open(ToUtf8(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int attempt = 0; m_folderFd.valid() && attempt < 16; ++attempt) {
        const std::wstring temp = TempNameFor(m_final);
        // 0666 through the umask, as for any file a desktop program writes.
        struct stat st {};
        win32::ScopedFd fd = win32::MakeListedHiddenFile(m_folderFd.get(), LeafOf(temp), 0666, &st);
        if (fd.valid()) {
            m_device = st.st_dev;
            m_inode = st.st_ino;
            m_writePath = FromUtf8(win32::DescriptorPath(fd.get()));
            m_file = std::move(fd);
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    m_folderFd.Reset();
    Release(m_final);
    m_claimed = false;
    m_final.clear();
    errno = err;
    return false;
}

bool PendingOutput::HoldsTempName() const {
    struct stat st {};
    return ::fstatat(m_folderFd.get(), LeafOf(m_temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

// A hard link made from the open file: the engine's file gets the name, never whatever the
// hidden name holds by now. Where the file system has no hard links, the hidden name is moved
// while it still is that file.
bool PendingOutput::LinkUnderFinalName() const {
    if (!m_file.valid()) return LinkSealedFile();
    const std::string finalLeaf = LeafOf(m_final);
    if (::linkat(AT_FDCWD, win32::DescriptorPath(m_file.get()).c_str(), m_folderFd.get(), finalLeaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (!LinkUnsupported(errno)) return false;
    if (!HoldsTempName()) {
        errno = ENOENT;
        return false;
    }
    return win32::RenameNoReplace(m_folderFd.get(), LeafOf(m_temp).c_str(), m_folderFd.get(), finalLeaf.c_str());
}

// The hidden name is linked, and the link kept only when it is the file that was made: a name
// swapped meanwhile publishes nothing of someone else's.
bool PendingOutput::LinkSealedFile() const {
    const std::string finalLeaf = LeafOf(m_final);
    if (!HoldsTempName()) {
        errno = ENOENT;
        return false;
    }
    if (::linkat(m_folderFd.get(), LeafOf(m_temp).c_str(), m_folderFd.get(), finalLeaf.c_str(), 0) != 0) {
        if (!LinkUnsupported(errno)) return false;
        if (!win32::RenameNoReplace(m_folderFd.get(), LeafOf(m_temp).c_str(), m_folderFd.get(), finalLeaf.c_str())) {
            return false;
        }
    }
    struct stat st {};
    if (::fstatat(m_folderFd.get(), finalLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == m_device &&
        st.st_ino == m_inode) {
        return true;
    }
    (void)::unlinkat(m_folderFd.get(), finalLeaf.c_str(), 0);
    errno = ENOENT;
    return false;
}

void PendingOutput::Seal() {
    m_file.Reset();
    m_folderFd.Reset();
    m_writePath.clear();
}

bool PendingOutput::OpenFolder() {
    if (m_folderFd.valid()) return true;
    const std::wstring folder = m_temp.substr(0, m_temp.rfind(kPathSep) + 1);
    m_folderFd.Reset(::open(ToUtf8(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return m_folderFd.valid();
}

void PendingOutput::CloseFile() {
    m_file.Reset();
    m_folderFd.Reset();
    m_writePath.clear();
    m_temp.clear();
}

bool PendingOutput::Commit() {
    if (m_temp.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!OpenFolder()) {
        const int err = errno;
        Discard();
        errno = err;
        return false;
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (LinkUnderFinalName()) {
            // The hidden name goes only while it is still ours; one moved there meanwhile stays.
            if (HoldsTempName()) (void)::unlinkat(m_folderFd.get(), LeafOf(m_temp).c_str(), 0);
            Release(m_final);
            CloseFile();
            m_claimed = false;
            return true;
        }
        if (errno != EEXIST) break;
        // Another program took the name meanwhile: ours moves on, nothing is replaced.
        const std::wstring taken = m_final;
        if (!ClaimFreeName(m_style)) break;
        Release(taken);
    }
    const int err = errno;
    Discard();
    errno = err;
    return false;
}

void PendingOutput::Discard() {
    if (!m_temp.empty() && OpenFolder() && HoldsTempName()) (void)::unlinkat(m_folderFd.get(), LeafOf(m_temp).c_str(), 0);
    CloseFile();
    if (m_claimed) Release(m_final);
    m_claimed = false;
}
