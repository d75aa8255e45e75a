#pragma once
// UTF-8 and UTF-16LE codecs between byte strings and the in-memory wide text (UTF-32 here).
// Invalid input never fails: each maximal invalid sequence becomes U+FFFD, as Windows does.

#include <string>
#include <string_view>

namespace win32 {

constexpr wchar_t kReplacementChar = 0xFFFD;

std::wstring DecodeUtf8(std::string_view bytes);
// Lone surrogates and values past U+10FFFF are encoded as U+FFFD.
std::string EncodeUtf8(std::wstring_view text);
// True when every byte sequence is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Bytes of UTF-16LE text, surrogate pairs included; no byte-order mark.
std::wstring DecodeUtf16Le(std::string_view bytes);
std::string EncodeUtf16Le(std::wstring_view text);

// Native file-system path bytes for a wide path, and back.
inline std::string PathToNative(std::wstring_view path) { return EncodeUtf8(path); }
inline std::wstring PathFromNative(std::string_view path) { return DecodeUtf8(path); }

}  // namespace win32
