#include "CLoadFile.h"

#include <algorithm>
#include <climits>

#include "AsciiCase.h"
#include "CCurlHttpQuery.h"
#include "TextConvert.h"

namespace {

constexpr wchar_t kFilePrefix[] = L"file:///";
constexpr size_t kFilePrefixLength = 8;

bool StartsWithFilePrefix(const std::wstring& url, size_t at) {
    if (url.size() - at < kFilePrefixLength) return false;
    for (size_t i = 0; i < kFilePrefixLength; ++i) {
        if (AsciiToLower(url[at + i]) != kFilePrefix[i]) return false;
    }
    return true;
}

// A GET for a picture: only a 2xx reply counts, and a cancel ends the transfer at once.
class PictureQuery : public CCurlHttpQuery {
public:
    PictureQuery(const char* url, int connectTimeoutMs, int totalTimeoutMs, bool followRedirects,
                 const std::atomic<bool>& cancelled)
        : CCurlHttpQuery(url, 0, connectTimeoutMs, totalTimeoutMs),
          m_followRedirects(followRedirects),
          m_cancelled(cancelled) {}

    bool SetMethodOptions() override {
        if (!CCurlHttpQuery::SetMethodOptions()) return false;
        if (!SetOption(CURLOPT_NOPROGRESS, "CURLOPT_NOPROGRESS", 0L)) return false;
        if (!SetOption(CURLOPT_XFERINFOFUNCTION, "CURLOPT_XFERINFOFUNCTION", &Progress)) return false;
        if (!SetOption(CURLOPT_XFERINFODATA, "CURLOPT_XFERINFODATA", static_cast<void*>(this))) return false;
        if (!m_followRedirects) return true;
        // A redirect may lead to web addresses only, never to a local file or another scheme.
        return SetOption(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 1L) &&
               SetOption(CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", "http,https") &&
               SetOption(CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", 10L);
    }

    bool AfterPerform(CURLcode code) override {
        if (code != CURLE_OK) return false;
        long status = 0;
        if (curl_easy_getinfo(Handle(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
        return status >= 200 && status <= 299;
    }

private:
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<PictureQuery*>(self)->m_cancelled.load() ? 1 : 0;
    }

    bool m_followRedirects;
    const std::atomic<bool>& m_cancelled;
};

}  // namespace

CLoadFile::CLoadFile(HWND host, std::wstring url, std::shared_ptr<CASyncBitmap> bitmap, SOUI::SWND widget,
                     const Limits& limits)
    : m_host(host), m_url(std::move(url)), m_bitmap(std::move(bitmap)), m_widget(widget), m_limits(limits) {}

bool CLoadFile::Run() {
    for (int attempt = 0; attempt < m_limits.attempts; ++attempt) {
        if (m_cancelled.load()) return false;
        if (LoadOnce()) return true;
    }
    return false;
}

void CLoadFile::Cancel() { m_cancelled = true; }

std::wstring CLoadFile::LocalPathOf(const std::wstring& url) {
    if (!StartsWithFilePrefix(url, 0)) return std::wstring();
    // Every "file:///" goes; its last slash stays, as the root of an absolute path.
    std::wstring path;
    for (size_t i = 0; i < url.size();) {
        if (StartsWithFilePrefix(url, i)) {
            path += L'/';
            i += kFilePrefixLength;
            continue;
        }
        path += url[i++];
    }
    return path;
}

bool CLoadFile::LoadOnce() {
    bool ok = false;
    const std::wstring path = LocalPathOf(m_url);
    if (!path.empty()) {
        ok = m_bitmap->LoadFromFile(path);
        if (ok) m_bitmap->AddState(CASyncBitmap::kStateLoaded);
    } else {
        ok = LoadByCurl() || LoadByWinInet();
    }
    // A null host would post to this worker's own queue; a dead one takes nothing.
    if (ok && !m_cancelled.load() && m_host != nullptr && IsWindow(m_host)) {
        PostMessageW(m_host, kMsgPictureLoaded, 0, static_cast<LPARAM>(m_widget));
    }
    return ok;
}

bool CLoadFile::LoadByCurl() {
    return Download(false, m_limits.connectTimeoutMs, m_limits.receiveTimeoutMs);
}

bool CLoadFile::LoadByWinInet() {
    // Sending the request and receiving the reply each have their limit; together they bound
    // the transfer.
    const long long total = static_cast<long long>(m_limits.sendTimeoutMs) + m_limits.receiveTimeoutMs;
    return Download(true, m_limits.connectTimeoutMs, static_cast<int>(std::min<long long>(total, INT_MAX)));
}

bool CLoadFile::Download(bool followRedirects, int connectTimeoutMs, int totalTimeoutMs) {
    if (m_url.empty() || m_cancelled.load()) return false;
    std::string url;
    if (!WideToUtf8Into(m_url, url)) return false;
    // A negative setting means no limit of ours, as 0 does.
    PictureQuery query(url.c_str(), std::max(0, connectTimeoutMs), std::max(0, totalTimeoutMs), followRedirects,
                       m_cancelled);
    if (!query.Execute()) return false;
    if (m_cancelled.load()) return false;
    if (!m_bitmap->LoadFromMemory(query.Response().data(), query.Response().size())) return false;
    if (m_cancelled.load()) return false;
    m_bitmap->AddState(CASyncBitmap::kStateLoaded);
    return true;
}
