#pragma once
// An HTTP POST of a prepared body, sent as it is. See CCurlHttpBase for use and threading.

#include <string>

#include "CCurlHttpBase.h"

class CCurlHttpPost : public CCurlHttpBase {
public:
    CCurlHttpPost(const char* url, int unused, int connectTimeoutMs, int totalTimeoutMs)
        : CCurlHttpBase(url, unused, connectTimeoutMs, totalTimeoutMs) {}
    ~CCurlHttpPost() override = default;

    // POST with the body; libcurl reads it from this object during the transfer.
    bool SetMethodOptions() override;

    void SetBody(std::string body) { m_body = std::move(body); }
    const std::string& Body() const { return m_body; }

private:
    std::string m_body;
};
