#pragma once
// An HTTP GET. See CCurlHttpBase for use and threading.

#include "CCurlHttpBase.h"

class CCurlHttpQuery : public CCurlHttpBase {
public:
    CCurlHttpQuery(const char* url, int unused, int connectTimeoutMs, int totalTimeoutMs)
        : CCurlHttpBase(url, unused, connectTimeoutMs, totalTimeoutMs) {}
    ~CCurlHttpQuery() override = default;
};
