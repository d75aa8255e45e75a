#pragma once
// Opening the product's web site, and the rule every address from a server or a setting meets
// before it reaches the desktop's opener. UI thread.

#include <string>

#include "WinTypes.h"

// True for an absolute http or https address (scheme without regard to case, something after it).
bool IsWebAddress(const std::wstring& address);

// The server configuration's web-site address, else the build's web-site base, opened with the
// desktop's opener; false when neither is a web address or the opener failed. Nothing is shown.
bool OpenProductWebSite(HWND owner);
