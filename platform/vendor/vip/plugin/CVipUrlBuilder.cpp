#include "CVipUrlBuilder.h"

#include "COfflineSettings.h"
#include "Utf.h"

int CVipUrlBuilder::GetSyncSource(int /*reserved*/) {
    offline_services::Trace("vip", "GetSyncSource");
    return 1;
}

std::wstring CVipUrlBuilder::BuildUrl(const wchar_t* /*json*/, const wchar_t* /*path*/, const wchar_t* /*base*/) {
    return L"";
}

int CVipUrlBuilder::OpenCustomerService(const wchar_t* /*title*/, const wchar_t* tag, int /*reserved*/,
                                        const wchar_t* /*base*/) {
    offline_services::Trace("vip", "OpenCustomerService " + win32::EncodeUtf8(tag != nullptr ? tag : L""));
    return 0;
}

std::wstring CVipUrlBuilder::BuildSignedUrl(const wchar_t* /*json*/, const wchar_t* /*path*/, const wchar_t* /*base*/,
                                            const wchar_t* /*feedbackKey*/) {
    return L"";
}
