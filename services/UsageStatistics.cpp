/*
 * Builds statistics events as JSON and queues them together with the interface that is to receive
 * them. The usage and process senders fill a CCodeData and pass it to SendStatisticsEvent, which
 * turns it into text before posting, so the queue never touches the caller's event object. The
 * interfaces come from the account manager unless a test has put its own in place.
 */
#include "UsageStatistics.h"

#include <atomic>
#include <utility>

#include "AccountManager.h"
#include "CBase64Ex.h"
#include "CCodeData.h"
#include "CStatisticsQueue.h"
#include "TextConvert.h"
#include "WideFormat.h"

namespace {

// Null until a reader is installed, which UserLoggedIn takes as logged out.
std::atomic<UsageLoginReader> g_loginReader{nullptr};

struct TestInterfaces {
    // Kept apart from the pointers because null is a valid override: with active true and
    // statistics null, the account manager is still not asked.
    bool active = false;
    IAccountServerConfig* config = nullptr;
    IAccountStatistics* statistics = nullptr;
};

TestInterfaces& Overrides() {
    static TestInterfaces overrides;
    return overrides;
}

IAccountStatistics* StatisticsInterface() {
    if (Overrides().active) return Overrides().statistics;
    return AccountManager::Instance()->GetStatistics();
}

IAccountServerConfig* ServerConfig() {
    if (Overrides().active) return Overrides().config;
    return AccountManager::Instance()->GetServerConfig();
}

bool UserLoggedIn() {
    // One load into a local, so the pointer tested is the one called even if the reader is
    // replaced in between.
    const UsageLoginReader reader = g_loginReader.load();
    return reader != nullptr && reader();
}

}  // namespace

void SendStatisticsEvent(const std::wstring& code, CjJsonCpp& event) {
    std::wstring json = event.ToJsonW();
    CStatisticsQueue::Instance().Post(StatisticsInterface(), code, std::move(json));
}

void SendUsageEvent(std::wstring window, std::wstring button, std::wstring type,
                    std::map<std::wstring, std::wstring> parameters) {
    CCodeData event;
    event.SetWindow(std::move(window)).SetButton(std::move(button)).SetType(std::move(type));
    for (const auto& [key, value] : parameters) event.ext_data.stringValues[key] = value;
    // Tests for the key, not its value: a caller's empty user_type is kept and the login reader is
    // not asked.
    if (parameters.find(L"user_type") == parameters.end()) {
        event.ext_data.stringValues[L"user_type"] = UserLoggedIn() ? L"1" : L"0";
    }
    SendStatisticsEvent(kStatisticsCodeUsage, event);
}

void ReportWebPageLoadFail(const std::wstring& url) {
    IAccountServerConfig* config = ServerConfig();
    // A missing configuration counts as switched off.
    if (config == nullptr || config->GetStatisticsSwitch() != L"1") return;
    CCodeData event;
    event.SetWindow(L"").SetButton(L"").SetType(L"process");
    const std::string bytes = WideToUtf8(url);
    event.ext_data.stringValues[L"describe"] = L"load_web_page_fail";
    // The size is the UTF-8 byte count, which is larger than the character count once the address
    // holds non-ASCII text.
    event.ext_data.stringValues[L"url"] = CBase64Ex::EncodeW(bytes.data(), bytes.size());
    SendStatisticsEvent(kStatisticsCodeProcess, event);
}

void SendFinishedFileUsage(const FinishedFileUsage& file) {
    // A failed file with code 5 and text "disk full" reports result "0" and cause "5 disk full".
    SendUsageEvent(L"MainWnd", L"<开始转换>按钮", L"click",
                   {{L"function_module", file.functionModule},
                    {L"export_format", file.exportFormat},
                    {L"material_phonology", file.materialPhonology},
                    {L"result", file.succeeded ? L"1" : L"0"},
                    {L"cause", file.succeeded ? L"" : win32::FormatW(L"%d %s", file.errorCode, file.errorText)}});
}

void SetUsageLoginReader(UsageLoginReader reader) { g_loginReader.store(reader); }

void SetStatisticsInterfacesForTesting(IAccountServerConfig* config, IAccountStatistics* statistics) {
    Overrides() = TestInterfaces{true, config, statistics};
}

void ResetStatisticsInterfacesForTesting() { Overrides() = TestInterfaces{}; }
