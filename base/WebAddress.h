#pragma once
// Which texts may go to the desktop's opener as a web address. Pages and servers supply these
// texts, so only a plain absolute http or https address with a host passes. No state; any thread.

#include <string>

// The longest address handed on; longer texts are refused, not cut.
inline constexpr size_t kMaxWebAddressLength = 2048;

// True for "http://host..." or "https://host..." (scheme in any case) of at most
// kMaxWebAddressLength characters without spaces or control characters.
bool IsOpenableWebAddress(const std::wstring& address);
