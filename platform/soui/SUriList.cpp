/*
 * Cuts the list into lines, trims them, skips blanks and comments, and lets GLib turn the
 * remaining file URIs into local paths.
 */
#include "SUriList.h"

#include <glib.h>

#include <memory>
#include <string>

#include "Utf.h"

namespace SOUI {

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

bool IsLocalHost(const gchar* host) {
    // A URI without a host part means this machine, as do "localhost" and the machine's own name.
    return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0 ||
           g_strcmp0(host, g_get_host_name()) == 0;
}

// The path of one file URI; empty when the line names no local file.
std::string LocalPath(const std::string& uri) {
    gchar* rawHost = nullptr;
    // GLib returns null for a malformed or non-file URI; both strings it hands out are owned here
    // and freed with g_free.
    GCharPtr path(g_filename_from_uri(uri.c_str(), &rawHost, nullptr));
    const GCharPtr host(rawHost);
    if (path == nullptr || !IsLocalHost(host.get())) return std::string();
    return path.get();
}

}  // namespace

std::vector<SStringW> FilePathsFromUriList(std::string_view uriList) {
    std::vector<SStringW> paths;
    while (!uriList.empty()) {
        const size_t eol = uriList.find('\n');
        std::string_view line = uriList.substr(0, eol);
        // The rest is cut off before any continue, so each pass shortens the list and the loop
        // ends.
        uriList = eol == std::string_view::npos ? std::string_view() : uriList.substr(eol + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::string path = LocalPath(std::string(line));
        if (!path.empty()) paths.emplace_back(win32::PathFromNative(path));
    }
    return paths;
}

}  // namespace SOUI
