#pragma once
// OutputDebugStringW: the program's only diagnostics channel. Lines go to stderr when
// PELLORA_DEBUG is set in the environment, and nowhere otherwise.

#include "WinTypes.h"

void OutputDebugStringW(LPCWSTR text);
