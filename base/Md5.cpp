/*
 * Hashes bytes through a GLib checksum held in a context and spells the 16 digest bytes as hex. A
 * context goes through Md5Init, any number of Md5Update calls and then Md5Final; the one-call
 * helpers run that sequence on a local context.
 */
#include "Md5.h"

#include <glib.h>

#include <cstring>

#include "TextConvert.h"

namespace {

std::string HexOf(const unsigned char digest[16], bool lowerCase) {
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // High half first, and a leading zero is kept: byte 0x0A gives "0A", so the text is 32
        // digits long for every digest.
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    return out;
}

// A context used without Md5Init, or again after Md5Final, starts from nothing.
GChecksum* Checksum(Md5Context& context) {
    if (context.checksum == nullptr) context.checksum = g_checksum_new(G_CHECKSUM_MD5);
    return context.checksum;
}

}  // namespace

Md5Context::~Md5Context() {
    if (checksum != nullptr) g_checksum_free(checksum);
}

void Md5Init(Md5Context& context) {
    // The reset drops whatever an unfinished earlier run has fed in.
    g_checksum_reset(Checksum(context));
}

void Md5Update(Md5Context& context, const void* data, size_t length) {
    const auto* bytes = static_cast<const guchar*>(data);
    // g_checksum_update takes a signed length: feed very large blocks in pieces.
    constexpr size_t kMaxPiece = static_cast<size_t>(G_MAXSSIZE);
    // With length 0 the data pointer is never read.
    while (length > 0) {
        const size_t piece = length < kMaxPiece ? length : kMaxPiece;
        g_checksum_update(Checksum(context), bytes, static_cast<gssize>(piece));
        bytes += piece;
        length -= piece;
    }
}

void Md5Final(Md5Context& context, unsigned char digest[16]) {
    // Passed in as the room in the buffer; GLib writes back the number of bytes stored.
    gsize size = 16;
    g_checksum_get_digest(Checksum(context), digest, &size);
    // Closed now: only Md5Init makes it usable again.
    g_checksum_free(context.checksum);
    context.checksum = nullptr;
}

std::string Md5Hex(const char* text, bool lowerCase) {
    Md5Context context;
    Md5Init(context);
    if (text) Md5Update(context, text, std::strlen(text));
    unsigned char digest[16];
    Md5Final(context, digest);
    return HexOf(digest, lowerCase);
}

std::wstring Md5HexW(const wchar_t* text, bool lowerCase) {
    // MD5 works on bytes, so the result depends on this conversion.
    const std::string bytes = WideToOem(text ? std::wstring(text) : std::wstring());
    std::wstring out;
    AnsiToWideInto(Md5Hex(bytes.c_str(), lowerCase), out);
    return out;
}
