#pragma once
// Small animated GIFs written by the tests: each frame fills the picture with one colour of a
// four-colour palette and carries its own delay. The LZW data sends a clear code after every
// second pixel, so the codes stay three bits wide and any decoder reads them the same way.

#include <cstdint>
#include <string>
#include <vector>

namespace gif_fixture {

// Palette entries, as 0xRRGGBB.
constexpr uint32_t kPalette[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

struct Frame {
    int color;     // palette index
    int delayCs;   // hundredths of a second
};

inline void PutLe16(std::string* out, int v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// `width` x `height`, looping for ever unless `loop` is false.
inline std::string MakeGif(int width, int height, const std::vector<Frame>& frames, bool loop = true) {
    std::string out = "GIF89a";
    PutLe16(&out, width);
    PutLe16(&out, height);
    out += std::string{'\x91', '\0', '\0'};  // global table of 4 colours
    for (uint32_t c : kPalette) {
        out.push_back(static_cast<char>(c >> 16));
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c));
    }
    if (loop) out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const Frame& f : frames) {
        out += std::string("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame
        PutLe16(&out, f.delayCs);
        out += std::string("\x00\x00", 2);
        out.push_back('\x2C');
        PutLe16(&out, 0);
        PutLe16(&out, 0);
        PutLe16(&out, width);
        PutLe16(&out, height);
        out.push_back('\0');
        out.push_back('\x02');  // minimum code size: clear 4, end 5
        std::string data;
        uint32_t acc = 0;
        int bits = 0;
        const auto put = [&](int code) {
            acc |= static_cast<uint32_t>(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.push_back(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i) {
            if (i % 2 == 0) put(4);
            put(f.color);
        }
        put(5);
        if (bits > 0) data.push_back(static_cast<char>(acc & 0xFF));
        for (size_t at = 0; at < data.size(); at += 255) {
            const std::string block = data.substr(at, 255);
            out.push_back(static_cast<char>(block.size()));
            out += block;
        }
        out.push_back('\0');
    }
    out.push_back('\x3B');
    return out;
}

}  // namespace gif_fixture
