/*
 * Runs one HTTP request through a libcurl handle and gathers the reply in a string. Perform goes
 * through preparation, the common options, the method's options and a last hook, then RunTransfer
 * blocks while libcurl calls back into OnWrite and, when verbose, OnDebug. Each step can stop the
 * request by returning false. The handle and the headers outlive a request, while the error text,
 * the response and the result are cleared at the start of the next one.
 */
#include "CCurlHttpBase.h"

#include <mutex>

#include "CDebugStr.h"
#include "DebugOutput.h"
#include "TextConvert.h"
#include "UrlCoding.h"

namespace {

std::wstring AnsiText(const char* text) {
    std::wstring out;
    AnsiToWideInto(text ? text : "", out);
    return out;
}

// libcurl's global set-up runs once per process; a failed attempt is tried again by the next object.
void InitCurlGlobal() {
    // Objects made at the same moment on several threads wait here until the first set-up has
    // ended.
    static std::mutex mutex;
    static bool done = false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

CCurlHttpBase::CCurlHttpBase(const char* url, int /*unused*/, int connectTimeoutMs, int totalTimeoutMs) {
    // Must come before the assignments: Init sets both time-outs to 0 and would wipe the caller's
    // values.
    Init();
    m_url = url ? url : "";
    m_caFile.clear();
    m_connectTimeoutMs = connectTimeoutMs;
    m_totalTimeoutMs = totalTimeoutMs;
    m_verbose = false;
}

CCurlHttpBase::~CCurlHttpBase() { CCurlHttpBase::Cleanup(false); }

void CCurlHttpBase::Init() {
    InitCurlGlobal();
    m_curl.reset();
    m_headers.reset();
    m_connectTimeoutMs = 0;
    m_totalTimeoutMs = 0;
    m_verbose = false;
    m_busy = false;
    m_succeeded = false;
    m_inRequest = false;
    m_lastCode = 0;
}

// Reset goes first because it empties the error text, which initCurl may then fill with its own
// failure.
bool CCurlHttpBase::Prepare() { return Reset() && initCurl() && AddDefaultHeaders(); }

bool CCurlHttpBase::Execute() {
    // A nested call leaves the flag to the outer one.
    const bool outer = !m_inRequest.exchange(true);
    const bool ok = Perform();
    if (outer) m_inRequest = false;
    return ok;
}

bool CCurlHttpBase::Perform() {
    // Reached again from one of this transfer's callbacks: there is no second transfer to run,
    // and reporting success would hand back a response that was never fetched.
    if (m_busy.exchange(true)) {
        SetErrorText(L"Error:请求正在进行,CCurlHttpBase::Perform");
        return false;
    }
    // Built only after this call has won the flag, so a refused nested call cannot clear the outer
    // one's. It clears the flag on each return and on an exception.
    struct BusyRelease {
        std::atomic<bool>& busy;
        ~BusyRelease() { busy = false; }
    } release{m_busy};
    try {
        // The order matters: Prepare makes the handle and the header list that SetCommonOptions
        // uses, and the method's options come later so that they can replace common ones.
        if (!Prepare() || !SetCommonOptions() || !SetMethodOptions() || !BeforePerform()) return false;
        return RunTransfer();
    } catch (const std::exception& e) {
        TransferFailed(L"Error:HTTP请求异常,CCurlHttpBase::Perform\r\n" + ExceptionToWide(e));
        return false;
    }
}

bool CCurlHttpBase::RunTransfer() {
    // Emptied because libcurl need not write a message for each failure, and an old one would be
    // added to the new reason.
    m_curlError[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl.get());
    // The hook also sees failed transfers, but its true cannot turn one into a success: the code
    // is tested next.
    const bool accepted = AfterPerform(code);
    if (code != CURLE_OK) {
        m_lastCode = code;
        std::wstring reason = L"Error:HTTP请求失败,CCurlHttpBase::Perform\r\n" + AnsiText(curl_easy_strerror(code));
        // libcurl's own buffer names the address and the system's reason ("Connection refused").
        if (m_curlError[0] != '\0') reason += L"\r\n" + AnsiText(m_curlError);
        TransferFailed(reason);
        return false;
    }
    if (!accepted) return false;
    m_succeeded = true;
    return true;
}

// Adds to the text instead of replacing it, so a message set during the transfer or by
// AfterPerform stays in front.
void CCurlHttpBase::TransferFailed(const std::wstring& reason) {
    const std::wstring previous = GetErrorText();
    SetErrorText(previous.empty() ? reason.c_str() : (previous + L"\r\n" + reason).c_str());
}

void CCurlHttpBase::OptionFailed(const char* name, CURLcode code) {
    m_lastCode = code;
    const std::wstring text =
        L"Error:无法设置curl选项," + AnsiText(name) + L"\r\n" + AnsiText(curl_easy_strerror(code));
    SetErrorText(text.c_str());
}

bool CCurlHttpBase::Cleanup(bool keep) {
    if (keep) return true;
    FreeHeaders();
    m_curl.reset();
    return true;
}

bool CCurlHttpBase::SetCommonOptions() {
    const std::string& target = m_altUrl.empty() ? m_url : m_altUrl;
    // A local string is enough here, since libcurl copies the string options. The header list and
    // the error buffer are not copied, which is why they are members.
    const std::string url = NormalizeUrl(target);
    void* self = this;
    // Null puts libcurl's default back, so a reused handle does not keep a proxy that has since
    // been emptied.
    if (!SetOption(CURLOPT_PROXY, "CURLOPT_PROXY", m_proxy.empty() ? nullptr : m_proxy.c_str())) return false;
    // curl_easy_setopt is variadic and reads numbers as long, and SetOption passes the type on
    // unchanged: a plain int would be wrong here.
    if (!SetOption(CURLOPT_VERBOSE, "CURLOPT_VERBOSE", m_verbose ? 1L : 0L)) return false;
    if (!SetOption(CURLOPT_DEBUGFUNCTION, "CURLOPT_DEBUGFUNCTION", m_verbose ? &DebugCallback : nullptr)) return false;
    if (!SetOption(CURLOPT_DEBUGDATA, "CURLOPT_DEBUGDATA", m_verbose ? self : nullptr)) return false;
    if (!SetOption(CURLOPT_URL, "CURLOPT_URL", url.c_str())) return false;
    if (!SetOption(CURLOPT_READFUNCTION, "CURLOPT_READFUNCTION", static_cast<curl_read_callback>(nullptr))) return false;
    if (!SetOption(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", &WriteCallback)) return false;
    if (!SetOption(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", self)) return false;
    if (!SetOption(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L)) return false;
    if (!SetOption(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L)) return false;
    if (!m_caFile.empty() && !SetOption(CURLOPT_CAINFO, "CURLOPT_CAINFO", m_caFile.c_str())) return false;
    // Keeps libcurl from using signals for time-outs, which would be unsafe with transfers on
    // several threads.
    if (!SetOption(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L)) return false;
    if (m_connectTimeoutMs != 0 &&
        !SetOption(CURLOPT_CONNECTTIMEOUT_MS, "CURLOPT_CONNECTTIMEOUT_MS", static_cast<long>(m_connectTimeoutMs)))
        return false;
    if (m_totalTimeoutMs != 0 &&
        !SetOption(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", static_cast<long>(m_totalTimeoutMs)))
        return false;
    if (m_headers && !SetOption(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", m_headers.get())) return false;
    // Addresses come from servers and settings: only web protocols, never file:// or others.
    if (!SetOption(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "http,https")) return false;
    return SetOption(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", m_curlError);
}

bool CCurlHttpBase::SetMethodOptions() { return true; }

bool CCurlHttpBase::BeforePerform() { return true; }

bool CCurlHttpBase::AfterPerform(CURLcode /*code*/) { return true; }

bool CCurlHttpBase::FreeHeaders() {
    m_headers.reset();
    return true;
}

// Returns false with the old list intact and still owned. With no list yet, the append starts a
// new one.
bool CCurlHttpBase::AddHeader(const char* line) {
    curl_slist* list = curl_slist_append(m_headers.get(), line);
    if (!list) return false;
    m_headers.release();  // the appended list starts with the old head
    m_headers.reset(list);
    return true;
}

bool CCurlHttpBase::Reset() {
    ClearErrorText();
    Cleanup(true);
    m_response.clear();
    m_succeeded = false;
    m_lastCode = 0;
    return true;
}

bool CCurlHttpBase::initCurl() {
    if (m_curl) return true;
    m_curl.reset(curl_easy_init());
    if (m_curl) return true;
    SetErrorText(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
    return false;
}

bool CCurlHttpBase::AddDefaultHeaders() {
    // Any header added beforehand suppresses both defaults. After FreeHeaders this fills the list
    // again, so SetCommonOptions replaces the handle's pointer to the freed one.
    if (m_headers) return true;
    return AddHeader("Connection: keep-alive") && AddHeader("Cache-Control: no-cache");
}

int CCurlHttpBase::OnDebug(curl_infotype type, const char* data, size_t size) {
    CDebugStr line;
    line.Enable();
    std::wstring text;
    // The data has no terminating NUL, so the text is cut by its size.
    AnsiToWideInto(data ? std::string(data, size) : std::string(), text);
    PrintCurlTrace(static_cast<int>(type), text);
    OutputDebugStringW(L"\r\n");
    return 0;
}

size_t CCurlHttpBase::OnWrite(const char* data, size_t size, size_t count) {
    const size_t bytes = size * count;
    // An empty chunk takes nothing and is no error: an empty reply is a valid reply.
    if (bytes == 0) return 0;
    if (!data) return 0;  // fewer bytes than offered: libcurl ends the transfer with a write error
    m_response.append(data, bytes);
    return bytes;
}

// libcurl takes a plain function, so the object travels as `self` and the virtual OnWrite is
// reached from there.
size_t CCurlHttpBase::WriteCallback(char* data, size_t size, size_t count, void* self) {
    try {
        return static_cast<CCurlHttpBase*>(self)->OnWrite(data, size, count);
    } catch (...) {
        return 0;  // nothing throws through libcurl
    }
}

int CCurlHttpBase::DebugCallback(CURL* /*handle*/, curl_infotype type, char* data, size_t size, void* self) {
    try {
        return static_cast<CCurlHttpBase*>(self)->OnDebug(type, data, size);
    } catch (...) {
        // Losing a trace line does not disturb the transfer.
        return 0;
    }
}
