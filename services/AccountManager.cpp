/*
 * Reaches two plug-in libraries through one object. The constructor opens the first and Init the
 * second, then passes the same identity texts to both. The getters go through a library's export
 * on each call and yield null when it is absent, so callers test every interface before use. The
 * page builders wrap the user id and theme as JSON and let the library's URL builder form the
 * address. Shutdown releases the first library before the second; after it the getters return null
 * and the page builders return empty text.
 */
#include "AccountManager.h"

#include <cstdio>

#include "CStatisticsQueue.h"
#include "CjJsonCpp.h"
#include "ProductIdentity.h"
#include "CTovuExport.h"
#include "IFoundationUi.h"
#include "StartupMessage.h"
#include "WinUser.h"

namespace {

// Null before the first Instance call and again after DeleteInstance; a later Instance call then
// makes a new object and opens "vip.so" again.
AccountManager* g_instance = nullptr;
// Kept outside the object, so it stays true after DeleteInstance; ResetForTesting is what clears
// it.
bool g_initialised = false;

// PostMessageW of the program's own window table, handed to the library.
BOOL PostToProgram(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, msg, wParam, lParam);
}

}  // namespace

AccountManager* AccountManager::Instance() {
    if (g_instance == nullptr) g_instance = new AccountManager();
    return g_instance;
}

void AccountManager::DeleteInstance() {
    // The pointer stays set while the destructor runs, so a call to Instance during the release
    // gets this object instead of making a second one.
    delete g_instance;
    g_instance = nullptr;
}

bool AccountManager::IsInitialised() { return g_initialised; }

void AccountManager::ResetForTesting() {
    DeleteInstance();
    g_initialised = false;
}

AccountManager::AccountManager() : m_vip(std::make_unique<VipLibrary>()) {
    // Opening only loads the module. The export is looked up on the first GetExport call, and a
    // missing one shows as null there, not as a failure here.
    if (!m_vip->library.Open("vip.so")) {
        std::fprintf(stderr, "%s\n", m_vip->library.GetError().c_str());
        ExitWithStartupMessage(L"can't load vip", L"Tip", -1);
    }
}

AccountManager::~AccountManager() { ReleaseVipLibrary(); }

void AccountManager::ReleaseVipLibrary() {
    // Makes a second call harmless: the destructor comes here again after Shutdown has already
    // released the library.
    if (!m_vip) return;
    // Only a resolved export can have made objects or threads in the library's code; they end
    // before dlclose unmaps that code.
    if (m_vip->resolved) {
        // Events still on their way hold the statistics interface, which Release ends.
        CStatisticsQueue::Instance().Drain();
        // Flush has to precede Release, and both getters still work at this point because m_vip is
        // reset only afterwards.
        if (IAccountStatistics* statistics = GetStatistics()) statistics->Flush();
        if (IAccountExport* exported = GetExport()) exported->Release();
    }
    // Closes the library. With m_vip null, GetExport and the getters built on it return null from
    // here on.
    m_vip.reset();
}

IAccountExport* AccountManager::GetExport() {
    if (!m_vip) return nullptr;
    if (!m_vip->resolved) {
        // Set before the look-up, so it happens once even when the export is missing; getExport
        // then stays null and later calls return null without searching again.
        m_vip->resolved = true;
        m_vip->getExport = m_vip->library.Function<GetVIPExportFn>(kGetVIPExportName);
    }
    return m_vip->getExport != nullptr ? m_vip->getExport() : nullptr;
}

// Like the four getters below, returns null both when the export is missing and when the export
// itself hands out no such interface.
IAccountUrlBuilder* AccountManager::GetUrlBuilder() {
    IAccountExport* exported = GetExport();
    return exported != nullptr ? exported->GetUrlBuilder() : nullptr;
}

IAccountServerConfig* AccountManager::GetServerConfig() {
    IAccountExport* exported = GetExport();
    return exported != nullptr ? exported->GetServerConfig() : nullptr;
}

IAccountProductInfo* AccountManager::GetProductInfo() {
    IAccountExport* exported = GetExport();
    return exported != nullptr ? exported->GetProductInfo() : nullptr;
}

IAccountUser* AccountManager::GetUser() {
    IAccountExport* exported = GetExport();
    return exported != nullptr ? exported->GetUser() : nullptr;
}

IAccountStatistics* AccountManager::GetStatistics() {
    IAccountExport* exported = GetExport();
    return exported != nullptr ? exported->GetStatistics() : nullptr;
}

ITovuExport* AccountManager::GetTovuExport() { return m_tovu ? m_tovu->GetExport() : nullptr; }

// All the parameters share one type, so two swapped arguments compile without a warning; callers
// must keep to the declared order.
bool AccountManager::Init(const std::wstring& internalName, const std::wstring& settingsPath,
                          const std::wstring& versionCode, const std::wstring& channelCode,
                          const std::wstring& productCode, const std::wstring& appKey,
                          const std::wstring& accountServiceBase, const std::wstring& auxServiceBase,
                          const std::wstring& productWebPage, const std::wstring& statisticsAppId,
                          const std::wstring& statisticsKey, const std::wstring& identityA,
                          const std::wstring& identityB, const std::wstring& rsaKey, const std::wstring& spare) {
    g_initialised = true;
    m_internalName = internalName;
    m_versionCode = versionCode;
    m_channelCode = channelCode;
    m_productCode = productCode;
    m_appKey = appKey;
    m_accountServiceBase = accountServiceBase;
    m_identityA = identityA;
    m_identityB = identityB;
    m_rsaKey = rsaKey;
    m_auxServiceBase = auxServiceBase;
    m_productWebPage = productWebPage;
    m_statisticsAppId = statisticsAppId;
    m_statisticsKey = statisticsKey;
    m_spare = spare;

    // A missing export is not an error here: the block is skipped and Init goes on, whereas a
    // failed load of the promotion library below ends the process.
    if (IAccountExport* exported = GetExport()) {
        exported->SetMessagePoster(&PostToProgram);
        exported->Prepare();
        exported->SetConfigPath(settingsPath.c_str());
        if (IAccountServerConfig* config = exported->GetServerConfig()) config->SetProductPage(productWebPage.c_str());
        exported->SetProductIdentity(versionCode.c_str(), channelCode.c_str(), productCode.c_str(), appKey.c_str(),
                                     accountServiceBase.c_str(), 0, L"");
    }

    // Stays in a local until Load has succeeded, so GetTovuExport never reaches an object whose
    // library is not loaded.
    auto tovu = std::make_shared<CTovuExport>();
    if (!tovu->Load()) ExitWithStartupMessage(L"can't load tovu", L"Tip", -1);
    m_tovu = std::move(tovu);
    if (ITovuExport* promotion = m_tovu->GetExport()) {
        promotion->SetConfigPath(settingsPath.c_str());
        promotion->SetProductIdentity(versionCode.c_str(), channelCode.c_str(), productCode.c_str(), appKey.c_str(),
                                      accountServiceBase.c_str());
        promotion->SetCredentials(identityA.c_str(), identityB.c_str(), rsaKey.c_str());
        promotion->SetUiKit(L"soui");
    }
    return true;
}

std::wstring AccountManager::PageJson(const std::wstring& userId,
                                      const std::map<std::wstring, std::wstring>& extra) const {
    CjJsonCpp json;
    json.stringValues = extra;
    // The fixed members are written after the extra ones, so an extra entry named "u_id", "theme"
    // or "dev" is overwritten and cannot change them.
    json.stringValues[L"u_id"] = userId;
    json.stringValues[L"theme"] = kPageTheme;
    json.stringValues[L"dev"] = L"soui";
    return json.ToJsonW();
}

std::wstring AccountManager::CurrentUserId() {
    IAccountUser* user = GetUser();
    return user != nullptr ? user->GetUserId() : L"";
}

// Shared by the login, user centre, about and registration pages, which differ in the path and the
// user id. The texts behind the c_str pointers live until the call has returned.
std::wstring AccountManager::BuildAccountPageUrl(const std::wstring& userId, const wchar_t* pagePath) {
    IAccountUrlBuilder* urls = GetUrlBuilder();
    if (urls == nullptr) return L"";
    return urls->BuildUrl(PageJson(userId).c_str(), pagePath, m_accountServiceBase.c_str());
}

std::wstring AccountManager::BuildLoginUrl() {
    return BuildAccountPageUrl(CurrentUserId(), L"Index/UserLogin/DoMergeLogin?");
}

std::wstring AccountManager::BuildUserCenterUrl() {
    return BuildAccountPageUrl(CurrentUserId(), L"Index/UserLogin/UserCenterNew?");
}

std::wstring AccountManager::BuildAboutUrl() { return BuildAccountPageUrl(CurrentUserId(), L"Index/UserLogin/About?"); }

std::wstring AccountManager::BuildRegisterUrl(const std::wstring& pagePath) {
    // Passes an empty user id even when somebody is logged in.
    return BuildAccountPageUrl(L"", pagePath.c_str());
}

std::wstring AccountManager::BuildFeedbackUrl() {
    IAccountUrlBuilder* urls = GetUrlBuilder();
    if (urls == nullptr) return L"";
    IAccountStatistics* statistics = GetStatistics();
    std::wstring session = statistics != nullptr ? statistics->GetSessionId() : L"";
    // Covers both a missing statistics interface and an empty id, so the page is always given a
    // session_id that is not empty.
    if (session.empty()) session = L"isNothing";
    const ProductIdentity identity = ProductIdentity::Load();
    return urls->BuildSignedUrl(PageJson(CurrentUserId(), {{L"session_id", session}}).c_str(),
                                L"QuestionAdvice/questionAdvice?", identity.feedbackServiceBase.c_str(),
                                identity.feedbackKey.c_str());
}

void AccountManager::InitUserState() {
    if (!m_vip) return;
    if (ITovuExport* promotion = GetTovuExport()) {
        if (ITovuSession* session = promotion->GetSession()) session->GetSharedText(0, 0);
    }
    IAccountUser* user = GetUser();
    if (user == nullptr) return;
    user->SetLoginSource(L"1");
    user->SetStartupFlag(true);
}

// Does nothing when the promotion library's session is already logged in; otherwise its session
// text is handed to the account library. An empty text does not stop the login: after the tip box,
// or without a session, the call is still made with it.
void AccountManager::LoginWithSharedSession() {
    if (!m_vip) return;
    ITovuExport* promotion = GetTovuExport();
    ITovuSession* session = promotion != nullptr ? promotion->GetSession() : nullptr;
    if (session != nullptr && session->IsLoggedIn()) return;
    const std::wstring text = session != nullptr ? session->GetSessionText(0, 0) : std::wstring();
    if (text.empty() && session != nullptr) {
        const int code = session->GetLastError();
        // The tip box appears for an empty text with any code other than 0 and -999; those two
        // pass without a message.
        if (code != 0 && code != -999) {
            IFoundationUi& ui = FoundationUi();
            ui.ShowTipBox(ui.Translate(L"提示", L"text"), {L"亲，网络异常无法登录，请检查网络并重启软件！"},
                          ui.Translate(L"确认", L"text"), L"");
        }
    }
    IAccountUser* user = GetUser();
    if (user == nullptr) return;
    user->SetLoginSource(L"0");
    user->LoginWithSession(text.c_str(), true);
}

// Leaves the object itself alive but empty. Interface pointers taken from the getters earlier must
// not be used after this.
void AccountManager::Shutdown() {
    ReleaseVipLibrary();
    // Loops over addresses so that the members themselves are cleared, not copies.
    for (std::wstring* text : {&m_internalName, &m_versionCode, &m_channelCode, &m_productCode, &m_appKey,
                               &m_accountServiceBase, &m_identityA, &m_identityB, &m_rsaKey, &m_auxServiceBase,
                               &m_productWebPage, &m_statisticsAppId, &m_statisticsKey, &m_spare}) {
        text->clear();
    }
    m_tovu.reset();
}
