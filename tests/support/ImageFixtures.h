#pragma once
// Images made at test time with Debian's ImageMagick (/usr/bin/convert, never a stand-in on the
// PATH) and Pillow (/usr/bin/python3), and facts read back with /usr/bin/identify.
// Header-only so the benchmarks can share it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProgram.h"

namespace testing_support {

// convert <args...> <output>; true when the file was made.
inline bool MakeImage(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(output.string());
    return RunProgram(argv) == 0 && std::filesystem::exists(output);
}

// Runs a Pillow snippet with `out` bound to the output path; for images beyond Debian's
// ImageMagick policy.
inline bool MakeImageWithPillow(const std::string& snippet, const std::filesystem::path& output) {
    const std::string script = "import sys\nfrom PIL import Image\nout = sys.argv[1]\n" + snippet + "\n";
    return RunProgram({"/usr/bin/python3", "-c", script, output.string()}) == 0 && std::filesystem::exists(output);
}

// A blank 1-bit grey PNG of any size, compressed row by row by python's zlib: 60000 x 60000
// takes about a second and 440 KB, where ImageMagick and Pillow would build it in memory.
inline bool MakeBlankPng(const std::filesystem::path& output, int width, int height) {
    const std::string script =
        "import struct, sys, zlib\n"
        "out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
        "def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
        "z = zlib.compressobj(9)\n"
        "row = bytes(1 + (w + 7) // 8)\n"
        "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
        "open(out, 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0))"
        " + chunk(b'IDAT', body) + chunk(b'IEND', b''))\n";
    return RunProgram({"/usr/bin/python3", "-c", script, output.string(), std::to_string(width), std::to_string(height)}) == 0 &&
           std::filesystem::exists(output);
}

// identify -format <format> <file>; empty when it fails.
inline std::string Identify(const std::filesystem::path& file, const std::string& format) {
    std::string out;
    if (RunProgramCapture({"/usr/bin/identify", "-format", format, file.string()}, out) != 0) return {};
    return out;
}

inline std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Keeps the first `keep` bytes of a copy of `from`.
inline void WriteTruncated(const std::filesystem::path& from, const std::filesystem::path& to, size_t keep) {
    WriteBytes(to, FileBytes(from).substr(0, keep));
}

}  // namespace testing_support
