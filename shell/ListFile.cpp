/*
 * Reads lists of base64 paths and passes list files between processes by renaming them.
 * TakeListFile moves a list to a name holding this process's id, a number and the page word;
 * ReadListFileInto later reads and deletes it. If the process ends in between, the name alone lets
 * TakeAbandonedLaunches find the list, learn its page and take it again.
 * ClearListFolderKeepingLaunches spares such names for the same reason.
 */
#include "ListFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "CBase64Ex.h"
#include "FileOps.h"
#include "NoReplaceRename.h"
#include "ProgramFolders.h"
#include "ScopedDir.h"
#include "Utf.h"

namespace {

// A list file names a few hundred paths; anything larger is not one.
constexpr off_t kMaxListFileBytes = 64 * 1024 * 1024;

// Adds no separator, so `folder` must end in '/': "/tmp/x/" and "a.lst" give "/tmp/x/a.lst".
std::string NativePath(const std::wstring& folder, const std::wstring& name) {
    return win32::PathToNative(folder + name);
}

// Appends to `out` as it reads, so after false `out` may hold part of the file and must not be
// used.
bool ReadRegularFile(const std::string& path, std::string& out) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // No following of links and no waiting on a FIFO swapped in after the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // Asked again of the open descriptor, as the path may have come to name another file since
    // lstat.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxListFileBytes;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
        // The file may grow after fstat, so the bytes really read are held to the limit too.
        if (out.size() > static_cast<size_t>(kMaxListFileBytes)) ok = false;
    }
    ::close(fd);
    return ok;
}

// One line: the path up to its NUL; an undecodable line gives an empty text.
std::wstring DecodeLine(std::string_view line) {
    std::string bytes;
    if (!CBase64Ex::Decode(line, bytes)) return {};
    // Drops an odd last byte, since a UTF-16 unit takes two: 7 bytes become 6.
    bytes.resize(bytes.size() & ~static_cast<size_t>(1));
    // The bytes 2F 00 61 00 00 00 decode to "/a" and a NUL, and the cut below leaves "/a".
    std::wstring text = win32::DecodeUtf16Le(bytes);
    // A line without its NUL keeps its last character.
    if (const size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

// The length of the path's long form; 0 for a path that does not exist.
size_t LongPathLength(const std::wstring& path) {
    // A path that stat cannot reach counts as 0, so it is never too long here and goes on to the
    // duplicate check, whatever its length.
    if (path.empty()) return 0;
    struct stat st {};
    return ::stat(win32::PathToNative(path).c_str(), &st) == 0 ? path.size() : 0;
}

const std::wstring kTakenPrefix = L".launch-";
const std::wstring kTakenSuffix = L".lst";

struct TakenName {
    std::wstring name;
    long pid = 0;
    unsigned long number = 0;
    std::wstring word;  // empty when the name holds none
};

// Reads the digits at `at` into `value`; false when there are none.
bool ReadNumber(const std::wstring& text, size_t& at, unsigned long& value) {
    // Takes at most ten digits, enough for any 32-bit number; an eleventh makes the result false.
    // On success `at` rests on the first character after the number: "12-3" read from 0 gives 12
    // and leaves `at` on the '-'.
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < 10 && text[at] >= L'0' && text[at] <= L'9') {
        value = value * 10 + static_cast<unsigned long>(text[at++] - L'0');
    }
    return at > start && (at == text.size() || text[at] < L'0' || text[at] > L'9');
}

// ".launch-<pid>-<n>[-<word>].lst", as TakeListFile names a list.
bool ParseTakenName(const std::wstring& name, TakenName& taken) {
    // The size test keeps prefix and suffix from overlapping; without it the length subtracted
    // below could wrap round.
    if (name.rfind(kTakenPrefix, 0) != 0 || name.size() < kTakenPrefix.size() + kTakenSuffix.size() ||
        name.compare(name.size() - kTakenSuffix.size(), kTakenSuffix.size(), kTakenSuffix) != 0) {
        return false;
    }
    // For ".launch-4211-3-compresspdf.lst" this is "4211-3-compresspdf": pid 4211, number 3, word
    // "compresspdf". With "4211-3" the word stays empty.
    const std::wstring middle =
        name.substr(kTakenPrefix.size(), name.size() - kTakenPrefix.size() - kTakenSuffix.size());
    size_t at = 0;
    unsigned long pid = 0;
    if (!ReadNumber(middle, at, pid) || at >= middle.size() || middle[at++] != L'-') return false;
    if (!ReadNumber(middle, at, taken.number)) return false;
    if (at < middle.size()) {
        if (middle[at] != L'-') return false;
        taken.word = middle.substr(at + 1);
    }
    taken.name = name;
    taken.pid = static_cast<long>(pid);
    // Zero is refused because kill would take it as the caller's whole process group, not as one
    // process.
    return taken.pid > 0;
}

// No process of that id runs; this process's own id counts as gone: it has taken nothing yet.
bool IsGone(long pid) {
    if (pid == static_cast<long>(::getpid())) return true;
    // Signal 0 sends nothing and only checks the id. A refusal for lack of permission means the
    // process exists, so only ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

int ModuleIdForCommandWord(const std::wstring& word) {
    static const std::pair<const wchar_t*, int> kWords[] = {
        {L"compressimage", 1}, {L"compressvideo", 2}, {L"compresspdf", 4}, {L"pdf2image", 9}, {L"image2pdf", 10},
    };
    for (const auto& [text, id] : kWords) {
        if (word == text) return id;
    }
    return kNoModuleForCommand;
}

// The sink never stops the reading, so the result of ReadListFileInto tells nothing here and is
// dropped.
ListFileContents ReadListFile(const std::wstring& folder, const std::wstring& name) {
    ListFileContents contents;
    (void)ReadListFileInto(folder, name, contents, [&contents](std::wstring&& path) {
        contents.paths.push_back(std::move(path));
        return true;
    });
    return contents;
}

// True also covers a refused name and an unreadable file, so it does not mean that `take` was
// given a path.
bool ReadListFileInto(const std::wstring& folder, const std::wstring& name, ListFileContents& contents,
                      const ListedPathSink& take) {
    if (folder.empty() || !IsPlainListFileName(name)) return true;
    std::string data;
    bool completed = true;
    if (ReadRegularFile(NativePath(folder, name), data)) {
        std::unordered_set<std::wstring> seen;  // a large list stays linear
        size_t start = 0;
        while (completed && start < data.size()) {
            size_t end = data.find('\n', start);
            // The last line may lack its newline; it then ends with the data.
            if (end == std::string::npos) end = data.size();
            std::wstring path = DecodeLine(std::string_view(data).substr(start, end - start));
            start = end + 1;
            // Tested before the duplicate check, so a long path listed twice lands in `tooLong`
            // twice. A length of 200 passes, 201 does not.
            if (LongPathLength(path) > kMaxListedPathLength) {
                contents.tooLong.push_back(std::move(path));
            } else if (!seen.insert(path).second) {
                // The set holds its own copy, so `path` can still be moved out.
                contents.duplicates.push_back(std::move(path));
            } else {
                completed = take(std::move(path));
            }
        }
    }
    // Runs even when the read failed, for instance on a file over the size limit, so that file
    // does not stay behind.
    DeleteListFile(folder, name);
    return completed;
}

std::wstring TakeListFile(const std::wstring& folder, const std::wstring& name, const std::wstring& word) {
    if (folder.empty() || !IsPlainListFileName(name)) return {};
    const std::string from = NativePath(folder, name);
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // The word is one of a few known ones, so it is safe in a file name.
    const std::wstring page = ModuleIdForCommandWord(word) == kNoModuleForCommand ? L"" : L"-" + word;
    // Shared by all calls in the process, so two threads taking lists at once get different
    // numbers.
    static std::atomic<unsigned> taken{0};
    for (int tries = 0; tries < 100; ++tries) {
        const std::wstring own =
            kTakenPrefix + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++taken) + page + kTakenSuffix;
        // Moved, not copied: the launch's list is complete when it starts, and a rename is atomic.
        if (win32::RenameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, NativePath(folder, own).c_str())) {
            return own;
        }
        // EEXIST means the name is in use, perhaps left by an earlier process with the same id,
        // and the next number is tried. Another error, such as the source having gone, ends the
        // attempt.
        if (errno != EEXIST) return {};
    }
    return {};
}

// Call it before this process takes lists of its own: its id counts as gone, so a list already
// taken would be renamed and returned as a launch again.
std::vector<std::vector<std::wstring>> TakeAbandonedLaunches(const std::wstring& folder) {
    std::vector<TakenName> found;
    if (folder.empty()) return {};
    if (win32::ScopedDir dir{::opendir(win32::PathToNative(folder).c_str())}) {
        while (const dirent* entry = ::readdir(dir.get())) {
            TakenName taken;
            if (ParseTakenName(win32::DecodeUtf8(entry->d_name), taken) && IsGone(taken.pid)) {
                found.push_back(std::move(taken));
            }
        }
    }
    // readdir promises no order. Numbers are compared as numbers, so list 10 follows list 9.
    std::sort(found.begin(), found.end(), [](const TakenName& a, const TakenName& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.number < b.number;
    });
    std::vector<std::vector<std::wstring>> launches;
    for (const TakenName& taken : found) {
        if (ModuleIdForCommandWord(taken.word) == kNoModuleForCommand) {
            DeleteListFile(folder, taken.name);
            continue;
        }
        // Another start may take it at the same moment: only one move wins.
        std::wstring own = TakeListFile(folder, taken.name, taken.word);
        if (!own.empty()) launches.push_back({taken.word, std::move(own)});
    }
    return launches;
}

void ClearListFolderKeepingLaunches(const std::wstring& folder) {
    if (folder.empty()) return;
    const std::string native = win32::PathToNative(folder);
    // Names are gathered first, so nothing is deleted while the folder is being read.
    std::vector<std::wstring> names;
    if (win32::ScopedDir dir{::opendir(native.c_str())}) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(win32::DecodeUtf8(name));
        }
    }
    for (const std::wstring& name : names) {
        TakenName taken;
        struct stat st {};
        // The name alone does not spare an entry: a folder or link named like a taken list is
        // deleted too. The final rmdir fails while a spared list remains, which keeps the folder.
        if (ParseTakenName(name, taken) && ::lstat(NativePath(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            continue;
        }
        (void)DeleteFolder(SStringW((folder + name).c_str()));
    }
    (void)::rmdir(native.c_str());
}

void DeleteListFile(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || !IsPlainListFileName(name)) return;
    const std::string path = NativePath(folder, name);
    struct stat st {};
    // lstat does not follow links, so for a link the link itself is removed and its target stays.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    ::unlink(path.c_str());
}

std::wstring ListFileFolder() {
    const SStringW dir = GetTempDir();
    return std::wstring(dir.c_str(), dir.GetLength());
}
