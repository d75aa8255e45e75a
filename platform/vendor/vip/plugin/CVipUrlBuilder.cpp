#include "CVipUrlBuilder.h"

#include <glib.h>

#include "COfflineSettings.h"
#include "Utf.h"

namespace {

std::wstring Text(const wchar_t* text) { return text != nullptr ? text : L""; }

// Letters, digits and "-._~" stay; every other byte of the UTF-8 text is "%XX".
std::wstring PercentEncoded(const std::wstring& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : win32::EncodeUtf8(text)) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return win32::DecodeUtf8(out);
}

}  // namespace

int CVipUrlBuilder::GetSyncSource(int /*reserved*/) {
    offline_services::Trace("vip", "GetSyncSource");
    return 1;
}

std::wstring CVipUrlBuilder::BuildUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base) {
    if (Text(base).empty()) return L"";
    return Text(base) + Text(path) + L"json=" + PercentEncoded(Text(json));
}

int CVipUrlBuilder::OpenCustomerService(const wchar_t* /*title*/, const wchar_t* tag, int /*reserved*/,
                                        const wchar_t* /*base*/) {
    offline_services::Trace("vip", "OpenCustomerService " + win32::EncodeUtf8(tag != nullptr ? tag : L""));
    return 0;
}

std::wstring CVipUrlBuilder::BuildSignedUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base,
                                            const wchar_t* feedbackKey) {
    const std::wstring url = BuildUrl(json, path, base);
    if (url.empty()) return L"";
    const std::string signed_ = win32::EncodeUtf8(Text(json) + Text(feedbackKey));
    gchar* sign = g_compute_checksum_for_string(G_CHECKSUM_MD5, signed_.c_str(), static_cast<gssize>(signed_.size()));
    const std::wstring result = url + L"&sign=" + win32::DecodeUtf8(sign != nullptr ? sign : "");
    g_free(sign);
    return result;
}
