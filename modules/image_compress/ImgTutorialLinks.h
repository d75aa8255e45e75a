#pragma once
// The image page's tutorial links: pages under the web-site base of the settings, opened in the
// desktop's browser. Only an absolute http or https base is used, so a setting can never make
// the link open a local file or run another scheme's handler. UI thread.

#include <string>

inline constexpr const wchar_t* kImgTutorialPage = L"support/3785.html";
inline constexpr const wchar_t* kImgTargetSizeTutorialPage = L"support/3799.html";

// base + "/" (unless it ends with one) + page; empty when the base is not an absolute http or
// https address with a host.
std::wstring TutorialPageAddress(const std::wstring& base, const wchar_t* page);
// Opens the address through the shell's "open"; false when there is none or the start failed.
bool OpenTutorialPage(const std::wstring& base, const wchar_t* page);
