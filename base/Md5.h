#pragma once
// MD5 (RFC 1321) of byte blocks and its hexadecimal text, over GLib's checksum. No shared
// state; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>

struct _GChecksum;

// Owns the checksum in progress; Md5Init makes or restarts it, Md5Final ends it.
struct Md5Context {
    Md5Context() = default;
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;

    _GChecksum* checksum = nullptr;
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, size_t length);
// Writes the 16-byte digest; the context must be initialised again before further use.
void Md5Final(Md5Context& context, unsigned char digest[16]);

// The 32 hex digits of the MD5 of the bytes of `text` up to its NUL; null hashes as empty text.
std::string Md5Hex(const char* text, bool lowerCase);
// As Md5Hex over the text converted to the OEM code page (UTF-8 here).
std::wstring Md5HexW(const wchar_t* text, bool lowerCase);
