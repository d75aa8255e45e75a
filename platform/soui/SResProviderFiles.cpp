/*
 * Serves resources by searching a folder tree on disk. Init fixes the root; each later request
 * lists the folders afresh, so files added or removed meanwhile are noticed. The existence check
 * and the read share one search and so agree on the file.
 */
#include "SResProviderFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "ReadWholeFile.h"
#include "ScopedDir.h"
#include "SResourceNames.h"
#include "Utf.h"

namespace SOUI {

namespace {

// Sorted because readdir promises no order; without it, which of two matching files wins could
// vary. A folder that cannot be opened gives an empty list.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    win32::ScopedDir dir(opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* e = readdir(dir.get())) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

BOOL SResProviderFiles::Init(const SStringW& folder) {
    const std::string native = win32::PathToNative(folder.str());
    if (!IsDir(native)) return FALSE;
    // Reached only for a real folder, so a failed call keeps the earlier root.
    m_folder = native;
    if (m_folder.back() != '/') m_folder += '/';
    return TRUE;
}

// The first match in byte order wins: with logo.bmp and logo.png, "logo" gives logo.bmp.
std::string SResProviderFiles::FindFile(const SStringW& type, const SStringW& name) const {
    if (m_folder.empty()) return std::string();
    for (const std::string& typeDir : SortedEntries(m_folder)) {
        const std::string typePath = m_folder + typeDir;
        if (!IsDir(typePath) || SStringW(win32::DecodeUtf8(typeDir)).CompareNoCase(type.c_str()) != 0) continue;
        for (const std::string& file : SortedEntries(typePath)) {
            const std::string path = typePath + "/" + file;
            if (IsFile(path) && ResourceFileNameMatches(file, name)) return path;
        }
    }
    return std::string();
}

bool SResProviderFiles::HasResource(const SStringW& type, const SStringW& name) const {
    return !FindFile(type, name).empty();
}

bool SResProviderFiles::GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const {
    const std::string path = FindFile(type, name);
    if (path.empty()) return false;
    std::string bytes;
    // Read into a local first, so a failed read leaves `out` as it was.
    if (!win32::ReadWholeFile(path, bytes)) return false;
    *out = std::move(bytes);
    return true;
}

}  // namespace SOUI
