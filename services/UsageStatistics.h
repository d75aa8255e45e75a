#pragma once
// The senders of statistics events: the feature pages' usage event, the process event of a
// web page that failed to load, and the send step they share. Events are built on the
// caller's thread and handed to the account library by CStatisticsQueue, so no sender waits
// for the library. Call them on the UI thread (the account manager lives there).

#include <map>
#include <string>

class CjJsonCpp;
class IAccountServerConfig;
class IAccountStatistics;

// Event codes beside the JSON text.
inline constexpr const wchar_t* kStatisticsCodeUsage = L"1";
inline constexpr const wchar_t* kStatisticsCodeProcess = L"3";

// Queues the event's JSON (wide) with `code` for the account library's statistics interface;
// nothing when the library offers none.
void SendStatisticsEvent(const std::wstring& code, CjJsonCpp& event);

// A usage event (code "1") with the three texts and the parameters as "ext_data"; adds
// "user_type" ("1" logged in, "0" not) unless the caller gave it. Sent whatever the
// statistics switch says: the library decides.
void SendUsageEvent(std::wstring window, std::wstring button, std::wstring type,
                    std::map<std::wstring, std::wstring> parameters);

// A process event (code "3") for a web page that did not load: "describe" =
// "load_web_page_fail" and "url" = base64 of the address's UTF-8 bytes. Only while the
// server configuration's statistics switch is exactly "1".
void ReportWebPageLoadFail(const std::wstring& url);

// One finished file of a feature page's batch, as its usage event reports it.
struct FinishedFileUsage {
    std::wstring functionModule;     // "PDF_compression", "PDF_image", "image_PDF", ...
    std::wstring exportFormat;       // e.g. "pdf"
    std::wstring materialPhonology;  // the source format, e.g. "pdf"
    bool succeeded = false;
    int errorCode = 0;               // with errorText the "cause" of a file that did not succeed
    std::wstring errorText;
};

// The usage event of one finished file (window "MainWnd", button "<开始转换>按钮", type
// "click"): "result" "1" with an empty "cause" on success, else "0" with "%d %s" of the error
// code and text. Returns at once; safe in a handler that a waiting worker sent.
void SendFinishedFileUsage(const FinishedFileUsage& file);

// Where "user_type" comes from: the shell installs a reader of its logged-in flag. Without one
// every user counts as logged out.
using UsageLoginReader = bool (*)();
void SetUsageLoginReader(UsageLoginReader reader);

// Tests: the interfaces the senders use instead of the account library's (each may be null:
// no switch, nowhere to send). ResetStatisticsInterfacesForTesting goes back to the library.
void SetStatisticsInterfacesForTesting(IAccountServerConfig* config, IAccountStatistics* statistics);
void ResetStatisticsInterfacesForTesting();
