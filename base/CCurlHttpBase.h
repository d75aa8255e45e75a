#pragma once
// One synchronous HTTP transfer over libcurl on the calling thread, the reply collected in memory.
// Made for one request at a time: configure, Perform (or Execute), read, destroy or Perform again.
// Objects are independent and may run on different threads; one object has one user at a time.
// TLS peer and host verification are always on. Failures are false plus the error text.

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>

#include "CUniteBase.h"

class CCurlHttpBase : public CUniteBase {
public:
    // `unused` is kept for the callers' argument list (they pass 0). Time-outs are milliseconds;
    // 0 connect time-out keeps libcurl's own, 0 total time-out means no limit.
    CCurlHttpBase(const char* url, int unused, int connectTimeoutMs, int totalTimeoutMs);
    ~CCurlHttpBase() override;
    CCurlHttpBase(const CCurlHttpBase&) = delete;
    CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

    // Initialises libcurl once per process (retried while it fails) and clears the transfer state.
    void Init() override;

    // Reset, initCurl, AddDefaultHeaders; false at the first that fails.
    virtual bool Prepare();
    // Perform with the in-request flag set around it.
    virtual bool Execute();
    // The transfer. True: the response body holds the reply, whatever the HTTP status (an empty
    // body included). False: the error text says why. A call while this object is already
    // transferring (from one of its callbacks) is refused with false.
    virtual bool Perform();
    // keep = false frees the headers and the handle; always true.
    virtual bool Cleanup(bool keep);
    virtual bool SetCommonOptions();
    // Options of the request method: none for a GET.
    virtual bool SetMethodOptions();
    virtual bool BeforePerform();
    // Called with the transfer's result; false makes Perform fail.
    virtual bool AfterPerform(CURLcode code);
    virtual bool FreeHeaders();
    virtual bool AddHeader(const char* line);
    // Empties the error text and the response, clears the succeeded flag and the last code; the
    // handle and the headers stay.
    virtual bool Reset();
    virtual bool initCurl();
    // "Connection: keep-alive" and "Cache-Control: no-cache" when no header is set yet.
    virtual bool AddDefaultHeaders();
    // One trace line to the debug output (verbose only); returns 0.
    virtual int OnDebug(curl_infotype type, const char* data, size_t size);
    // Appends the bytes to the response; returns the count taken.
    virtual size_t OnWrite(const char* data, size_t size, size_t count);

    const char* GetResponse() const { return m_response.data(); }
    const std::string& Response() const { return m_response; }
    size_t ResponseSize() const { return m_response.size(); }

    const std::string& Url() const { return m_url; }
    void SetUrl(const std::string& url) { m_url = url; }
    // Used instead of the URL when not empty.
    void SetAltUrl(const std::string& url) { m_altUrl = url; }
    // A CA bundle (PEM) to trust instead of the system's store; empty = the system's store.
    void SetCaFile(const std::string& path) { m_caFile = path; }
    void SetProxy(const std::string& proxy) { m_proxy = proxy; }
    void SetVerbose(bool verbose) { m_verbose = verbose; }
    void SetTimeouts(int connectTimeoutMs, int totalTimeoutMs) {
        m_connectTimeoutMs = connectTimeoutMs;
        m_totalTimeoutMs = totalTimeoutMs;
    }

    bool IsBusy() const { return m_busy.load(); }
    bool IsInRequest() const { return m_inRequest.load(); }
    bool Succeeded() const { return m_succeeded; }
    int LastCode() const { return m_lastCode; }
    // The request headers, null when none are set.
    const curl_slist* Headers() const { return m_headers.get(); }

protected:
    CURL* Handle() const { return m_curl.get(); }
    // Sets one option; on failure records the code and the error text naming the option.
    template <class V>
    bool SetOption(CURLoption option, const char* name, V value) {
        const CURLcode code = curl_easy_setopt(m_curl.get(), option, value);
        if (code == CURLE_OK) return true;
        OptionFailed(name, code);
        return false;
    }
    void OptionFailed(const char* name, CURLcode code);

private:
    struct CurlCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct SlistFree {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int DebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    bool RunTransfer();
    void TransferFailed(const std::wstring& reason);

    std::unique_ptr<CURL, CurlCleanup> m_curl;
    std::unique_ptr<curl_slist, SlistFree> m_headers;
    int m_connectTimeoutMs = 0;
    int m_totalTimeoutMs = 0;
    bool m_verbose = false;
    std::string m_url;
    std::string m_altUrl;
    std::string m_caFile;
    std::string m_response;
    std::string m_proxy;
    char m_curlError[CURL_ERROR_SIZE] = {};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_inRequest{false};
    bool m_succeeded = false;
    int m_lastCode = 0;
};
