/*
 * Builds a tutorial address from the base in the settings and a page name and hands it to the
 * shell; an empty address means the base was refused, and then nothing is started.
 */
#include "ImgTutorialLinks.h"

#include <cwchar>
#include <cwctype>

#include "Shell.h"
#include "WinUser.h"

std::wstring TutorialPageAddress(const std::wstring& base, const wchar_t* page) {
    bool web = false;
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const size_t n = std::wcslen(scheme);
        // A host must follow the scheme.
        if (base.size() > n && ::wcsncasecmp(base.c_str(), scheme, n) == 0 && base[n] != L'/') web = true;
    }
    for (wchar_t c : base) {
        if (std::iswspace(static_cast<wint_t>(c)) || std::iswcntrl(static_cast<wint_t>(c))) web = false;
    }
    if (!web || page == nullptr) return L"";
    // back() is defined here, because web can only be true for a non-empty base.
    return base + (base.back() == L'/' ? L"" : L"/") + page;
}

bool OpenTutorialPage(const std::wstring& base, const wchar_t* page) {
    const std::wstring address = TutorialPageAddress(base, page);
    if (address.empty()) return false;
    const auto started = reinterpret_cast<intptr_t>(
        ShellExecuteW(GetDesktopWindow(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32.
    return started > 32;
}
