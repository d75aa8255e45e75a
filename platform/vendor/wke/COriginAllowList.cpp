#include "COriginAllowList.h"

#include <algorithm>
#include <memory>

#include <glib.h>

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using ScopedUri = std::unique_ptr<GUri, UriUnref>;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return text;
}

}  // namespace

std::string COriginAllowList::OriginOf(const std::string& url) {
    const ScopedUri uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) return {};
    const std::string scheme = Lower(g_uri_get_scheme(uri.get()) != nullptr ? g_uri_get_scheme(uri.get()) : "");
    const char* host = g_uri_get_host(uri.get());
    if ((scheme != "http" && scheme != "https") || host == nullptr || *host == '\0') return {};
    int port = g_uri_get_port(uri.get());
    if (port < 0) port = scheme == "https" ? 443 : 80;
    return scheme + "://" + Lower(host) + ":" + std::to_string(port);
}

void COriginAllowList::Set(const std::vector<std::string>& addresses) {
    m_origins.clear();
    for (const auto& address : addresses) {
        std::string origin = OriginOf(address);
        if (!origin.empty()) m_origins.push_back(std::move(origin));
    }
}

bool COriginAllowList::Allows(const std::string& pageUrl) const {
    const std::string origin = OriginOf(pageUrl);
    if (origin.empty()) return false;
    return std::find(m_origins.begin(), m_origins.end(), origin) != m_origins.end();
}
