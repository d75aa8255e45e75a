/*
 * Writes wide text to stderr as UTF-8; the environment is read once, on the first call with either
 * outcome kept.
 */
#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Utf.h"

void OutputDebugStringW(LPCWSTR text) {
    static const bool enabled = std::getenv("PELLORA_DEBUG") != nullptr;
    if (!enabled || !text) return;
    const std::string bytes = win32::EncodeUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);  // callers write their own line ends
}
