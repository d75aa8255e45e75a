#include "WebAddress.h"

#include <cwchar>

namespace {

// The length of the scheme prefix when the address starts with one we open, else 0.
size_t WebSchemeLength(const std::wstring& address) {
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const size_t n = std::wcslen(scheme);
        if (address.size() > n && ::wcsncasecmp(address.c_str(), scheme, n) == 0) return n;
    }
    return 0;
}

}  // namespace

bool IsOpenableWebAddress(const std::wstring& address) {
    if (address.size() > kMaxWebAddressLength) return false;
    const size_t prefix = WebSchemeLength(address);
    if (prefix == 0) return false;
    // A host must follow: "http:///x" or "https://?q" name none.
    const wchar_t first = address[prefix];
    if (first == L'/' || first == L'?' || first == L'#' || first == L'@' || first == L':') return false;
    for (wchar_t c : address) {
        if (c <= L' ' || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    }
    return true;
}
