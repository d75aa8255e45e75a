#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks) of byte blocks, both ways.
// No member state: the operations are static and safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

class CBase64Ex {
public:
    virtual ~CBase64Ex() = default;

    static std::string Encode(const void* data, size_t length);
    // Encode as wide text.
    static std::wstring EncodeW(const void* data, size_t length);

    // Decodes `text` into `out`. Blanks, tabs and line breaks anywhere are skipped. False, with
    // `out` untouched, for a character outside the alphabet, a length that is not a multiple of
    // four, or padding anywhere but at the end.
    static bool Decode(std::string_view text, std::string& out);
};
