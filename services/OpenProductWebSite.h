#pragma once
// Opening the product's web site. UI thread.

#include <string>

#include "WinTypes.h"

// The server configuration's web-site address, else the build's web-site base, opened with the
// desktop's opener; false when neither is a web address or the opener failed. Nothing is shown.
bool OpenProductWebSite(HWND owner);
