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
