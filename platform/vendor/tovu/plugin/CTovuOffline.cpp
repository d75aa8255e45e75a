#include "CTovuOffline.h"

#include <memory>

#include "COfflineSettings.h"
#include "Utf.h"

using offline_services::GetBool;
using offline_services::GetInt;
using offline_services::GetString;
using offline_services::Trace;

CTovuOfflineSession::CTovuOfflineSession() : m_loggedIn(GetBool(L"SESSION", L"LoggedIn", false)) {}

void CTovuOfflineSession::SetMainWindow(HWND /*hwnd*/) { Trace("tovu", "Session.SetMainWindow"); }

void CTovuOfflineSession::Logout() {
    Trace("tovu", "Session.Logout");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loggedIn = false;
}

bool CTovuOfflineSession::IsLoggedIn() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedIn;
}

std::wstring CTovuOfflineSession::GetSessionText(int, int) { return GetString(L"SESSION", L"SessionText", L""); }

std::wstring CTovuOfflineSession::GetSharedText(int, int) {
    Trace("tovu", "Session.GetSharedText");
    return GetString(L"SESSION", L"SharedText", L"");
}

void CTovuOfflineSession::Close() { Trace("tovu", "Session.Close"); }

int CTovuOfflineSession::GetLastError() { return GetInt(L"SESSION", L"LastError", 0); }

bool CTovuOfflineRating::ShouldInvite(const wchar_t* /*userId*/, bool /*userFlag*/) {
    return GetBool(L"RATING", L"Invite", false);
}

void CTovuOfflineRating::SubmitRating(int stars) { Trace("tovu", "Rating.Submit " + std::to_string(stars)); }

void CTovuOffline::SetConfigPath(const wchar_t*) { Trace("tovu", "SetConfigPath"); }

void CTovuOffline::SetProductIdentity(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    Trace("tovu", "SetProductIdentity");
}

void CTovuOffline::SetCredentials(const wchar_t*, const wchar_t*, const wchar_t*) { Trace("tovu", "SetCredentials"); }

void CTovuOffline::SetUiKit(const wchar_t* kit) { Trace("tovu", "SetUiKit " + win32::EncodeUtf8(kit != nullptr ? kit : L"")); }

namespace {

std::mutex g_mutex;
std::unique_ptr<CTovuOffline> g_export;

}  // namespace

extern "C" __attribute__((visibility("default"))) ITovuExport* GetExport() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_export) g_export = std::make_unique<CTovuOffline>();
    return g_export.get();
}

extern "C" __attribute__((visibility("default"))) void FreeExport() {
    Trace("tovu", "FreeExport");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_export.reset();
}
