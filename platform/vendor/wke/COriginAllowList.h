#pragma once
// The service addresses whose pages may call the bound native functions. An entry is any
// http or https address; its origin (scheme, host, port) is what counts. Empty: no page may.

#include <string>
#include <vector>

class COriginAllowList {
public:
    // Replaces the list; addresses that are not http or https with a host are left out.
    void Set(const std::vector<std::string>& addresses);
    // True when `pageUrl`'s origin is one of the list's.
    bool Allows(const std::string& pageUrl) const;
    size_t Size() const { return m_origins.size(); }

    // "scheme://host:port" in lower case with the scheme's default port filled in; empty for
    // anything but an http or https address with a host.
    static std::string OriginOf(const std::string& url);

private:
    std::vector<std::string> m_origins;
};
