/*
 * Decides whether a newer version exists and, if the user agrees or the server insists, starts the
 * updater process. CheckForUpdate reads both versions from the account library, compares them with
 * IsNewerVersion, asks through AskForUpdate and passes the arguments of BuildUpdaterArguments to
 * the new process. Each way out before the start succeeds returns false, so the caller keeps
 * running.
 */
#include "CheckForUpdate.h"

#include <cwchar>

#include "AccountManager.h"
#include "CDlgModalStack.h"
#include "CPluginLibrary.h"
#include "FileApi.h"
#include "IFoundationUi.h"
#include "ProcessApi.h"
#include "ShellFolders.h"
#include "Shell.h"
#include "Utf.h"
#include "WideFormat.h"
#include "WinUser.h"
#include "WindowOps.h"

namespace {

constexpr const wchar_t* kUpdaterName = L"DeZe";

// Dotted decimal parts without leading zeros; false for anything that is not one.
bool SplitVersion(const std::wstring& text, std::vector<std::wstring>* parts) {
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find(L'.', start);
        std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        // Rejects an empty part, as in "3..6", ".3" or "3.".
        if (part.empty()) return false;
        for (wchar_t c : part) {
            if (c < L'0' || c > L'9') return false;
        }
        // "06" becomes "6". For "0" nothing is found, the npos count erases the whole part, and
        // zero is stored as an empty string.
        part.erase(0, part.find_first_not_of(L'0'));
        parts->push_back(part);
        if (dot == std::wstring::npos) return true;
        start = dot + 1;
    }
}

// Numeric comparison of two parts without leading zeros: -1, 0 or 1.
int ComparePart(const std::wstring& a, const std::wstring& b) {
    // Without leading zeros the longer number is the greater: "10" beats "9" by length, although
    // it sorts first as text. Working on digits also means that no length of number can overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Strips every quote at both ends and leaves inner ones; a value of nothing but quotes becomes
// empty.
std::wstring Unquoted(std::wstring value) {
    const size_t first = value.find_first_not_of(L'"');
    if (first == std::wstring::npos) return L"";
    const size_t last = value.find_last_not_of(L'"');
    return value.substr(first, last - first + 1);
}

int ShowBox(const std::wstring& text, const std::wstring& okText, const std::wstring& cancelText) {
    IFoundationUi& ui = FoundationUi();
    return ui.ShowTipBox(ui.Translate(L"提示", L"text"), {ui.Translate(text, L"text")}, ui.Translate(okText, L"text"),
                         cancelText.empty() ? L"" : ui.Translate(cancelText, L"text"));
}

// ShellExecute's failure value for the start error: 2 not found, 5 access denied, else 31.
int StartFailureValue(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND) return SE_ERR_FNF;
    if (error == ERROR_ACCESS_DENIED) return SE_ERR_ACCESSDENIED;
    return SE_ERR_NOASSOC;
}

bool AskForUpdate(bool forced) {
    const HWND top = CDlgModalStack::Instance().GetTopOwner();
    if (top != nullptr && top != GetDesktopWindow() && IsWindow(top)) ActivateWindow(top);
    // A forced update passes no cancel text, so the box is shown without that choice.
    const int answer = ShowBox(L"检测到新版本，是否关闭软件并更新？", L"更新", forced ? L"" : L"取消");
    // When forced, the answer does not matter: closing the box also leads to the update.
    return answer == 1 || forced;
}

}  // namespace

// For "3.0.6" against "3.0" the parts are "3", "", "6" and "3", "". The first two pairs are equal,
// then "6" meets a missing part and wins, so the result is true.
bool IsNewerVersion(const std::wstring& server, const std::wstring& local) {
    std::vector<std::wstring> serverParts;
    std::vector<std::wstring> localParts;
    if (!SplitVersion(server, &serverParts) || !SplitVersion(local, &localParts)) return false;
    const size_t n = std::max(serverParts.size(), localParts.size());
    for (size_t i = 0; i < n; ++i) {
        // A missing part is the same empty string SplitVersion stores for zero, which makes "3.0"
        // equal to "3".
        const std::wstring s = i < serverParts.size() ? serverParts[i] : L"";
        const std::wstring l = i < localParts.size() ? localParts[i] : L"";
        const int c = ComparePart(s, l);
        if (c != 0) return c > 0;
    }
    return false;
}

std::vector<std::wstring> BuildUpdaterArguments(const std::wstring& appFile, unsigned long pid,
                                                const std::wstring& serviceBase, const std::wstring& versionInfo) {
    return {L"/appfile=" + Unquoted(appFile), L"/oversea=0", L"/ppid=" + std::to_wstring(pid),
            L"/urlbasemain=" + Unquoted(serviceBase), L"/verinfo=" + Unquoted(versionInfo)};
}

bool CheckForUpdate(void* /*reserved*/, HWND /*owner*/, const std::wstring& serviceBase, bool manual) {
    AccountManager* account = AccountManager::Instance();
    IAccountServerConfig* config = account->GetServerConfig();
    IAccountProductInfo* product = account->GetProductInfo();
    // A missing interface gives an empty version, which IsNewerVersion rejects. Past that check
    // both config and product are therefore non-null and are used without another test.
    const std::wstring latest = config != nullptr ? config->GetLatestVersion() : L"";
    const std::wstring local = product != nullptr ? product->GetVersion() : L"";
    if (!IsNewerVersion(latest, local)) {
        // A check the user did not ask for ends silently here.
        if (manual) ShowBox(L"当前已是最新版！", L"确认", L"");
        return false;
    }
    const std::wstring force = config->GetValue(L"ForceUpdate");
    // wcstol gives 0 for empty or non-numeric text, so a missing setting does not force the
    // update.
    const bool forced = std::wcstol(force.c_str(), nullptr, 10) > 0;
    if (!AskForUpdate(forced)) return false;

    const std::wstring versionInfo = product->GetVersionInfo();
    wchar_t exe[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A path that does not fit returns the buffer size, so a length of MAX_PATH means a cut path
    // and is refused.
    if (length == 0 || length >= MAX_PATH) {
        ShowBox(L"Error:无法获取本产品路径", L"确认", L"");
        return false;
    }
    // By full path: an updater found along PATH is never started.
    const std::wstring updater = win32::PathFromNative(CPluginLibrary::ProgramFolder()) + L"/" + kUpdaterName;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The arguments go over as separate elements, so a path with spaces needs no quoting.
    if (!CreateProcessArgvW(updater.c_str(), BuildUpdaterArguments(exe, GetCurrentProcessId(), serviceBase, versionInfo),
                            &startup, &info)) {
        // The start error is shown as a ShellExecute value: access denied, for example, appears as
        // 5.
        ShowBox(win32::FormatW(L"Error:无法启动更新器,%d", StartFailureValue(GetLastError())), L"确认", L"");
        return false;
    }
    CloseHandle(info.hProcess);
    return true;
}
