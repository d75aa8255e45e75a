// Drives the hand-off frame assembler and the list-file reader with random input.
// Usage: handoff_fuzz <seed> <rounds>. Exit code 0 when every invariant held.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "HandOffFrames.h"
#include "ListFile.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

// Ends the run early in main and decides the exit code.
int g_failures = 0;

// Counts a failure and carries on, so one run can report several. All rounds share one generator,
// so reaching a reported round again means running from the start with the same seed.
void Check(bool ok, const char* what, unsigned round) {
    if (ok) return;
    std::fprintf(stderr, "round %u: %s\n", round, what);
    ++g_failures;
}

// Bytes biased towards the markers' characters, line breaks and base64 text.
std::string RandomBytes(std::mt19937& rng, size_t maxSize) {
    // The "\0" entry becomes an empty string, since construction from a char pointer stops at the
    // first NUL; the append below turns it back into one zero byte.
    static const std::string kPieces[] = {"/", "|", "\n", "\r", "=", "A", "+", "\0", "\xff", "\xd8", "\xdc"};
    std::uniform_int_distribution<size_t> size(0, maxSize);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::string out;
    const size_t n = size(rng);
    // The last step may add two bytes, so the result can be one byte longer than n.
    while (out.size() < n) {
        if (kind(rng) == 0) {
            out.push_back(static_cast<char>(byte(rng)));
        } else {
            const std::string& p = kPieces[piece(rng)];
            out.append(p.empty() ? std::string(1, '\0') : p);
            // A zero after an ASCII byte completes a UTF-16LE unit, which lets real marker
            // characters turn up in the noise.
            if (kind(rng) == 0) out.push_back('\0');
        }
    }
    return out;
}

std::wstring RandomWord(std::mt19937& rng) {
    static const wchar_t kChars[] = L"ab/|\\.:名\U0001F600 ";
    // Both bounds are inclusive, so - 2 leaves out the terminator. Length 0 is possible, giving
    // empty arguments and empty file names.
    std::uniform_int_distribution<size_t> len(0, 12), pick(0, std::size(kChars) - 2);
    std::wstring w;
    for (size_t i = len(rng); i > 0; --i) w.push_back(kChars[pick(rng)]);
    return w;
}

// Random noise around known frames: the frames must come out whole and in order.
void FuzzAssembler(std::mt19937& rng, unsigned round) {
    std::vector<std::vector<std::wstring>> sent;
    std::string stream;
    std::uniform_int_distribution<int> count(0, 3), args(0, 4);
    for (int f = count(rng); f > 0; --f) {
        std::vector<std::wstring> frame;
        for (int a = args(rng); a > 0; --a) {
            std::wstring w = RandomWord(rng);
            // The frame's own separators cannot travel inside an argument.
            for (wchar_t& c : w) {
                if (c == L'|' || c == L'/') c = L'_';
            }
            frame.push_back(w);
        }
        // Noise that cannot form a marker: only whole code units other than '/' and '|'.
        std::string noise = win32::EncodeUtf16Le(RandomWord(rng));
        // Walks low and high byte pairs: '|' is 7C 00 and becomes 6E 00, while a unit with a
        // nonzero high byte is left alone. The noise keeps an even length, so the frame after it
        // stays aligned.
        for (size_t i = 0; i + 1 < noise.size(); i += 2) {
            if (noise[i + 1] == 0 && (noise[i] == '/' || noise[i] == '|')) noise[i] = 'n';
        }
        stream += noise + EncodeHandOffFrame(frame);
        // A frame sent with no arguments is expected back as one empty argument.
        sent.push_back(frame.empty() ? std::vector<std::wstring>{L""} : frame);
    }
    HandOffFrameAssembler assembler;
    std::vector<std::vector<std::wstring>> got;
    // Chunks of 1 to 64 bytes cut the stream anywhere, even inside a code unit or a marker, so the
    // assembler has to carry partial input from one Feed to the next.
    std::uniform_int_distribution<size_t> step(1, 64);
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min(step(rng), stream.size() - at);
        // One Feed can complete no frame or several; appending them keeps arrival order for the
        // comparison.
        for (auto& f : assembler.Feed(stream.data() + at, n)) got.push_back(std::move(f));
        at += n;
    }
    Check(got == sent, "frames lost or changed", round);

    // Pure noise: anything may come out, nothing may crash or grow without bound.
    HandOffFrameAssembler noisy;
    const std::string junk = RandomBytes(rng, 4096);
    for (size_t at = 0; at < junk.size();) {
        const size_t n = std::min(step(rng), junk.size() - at);
        // The returned frames are ignored; only the text still held after the last chunk is
        // checked.
        noisy.Feed(junk.data() + at, n);
        at += n;
    }
    Check(noisy.PendingUnits() <= HandOffFrameAssembler::kMaxPendingUnits, "receive text over its limit", round);
}

// Random list files and names: reading never touches anything outside the folder.
void FuzzListFile(std::mt19937& rng, unsigned round, const fs::path& folder, const fs::path& outside) {
    const std::string content = RandomBytes(rng, 2048);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the reader opens it.
    std::ofstream(folder / "list", std::ios::binary) << content;
    const ListFileContents got = ReadListFile(win32::DecodeUtf8(folder.string()) + L"/", L"list");
    // Reading consumes the list file, whatever its content was.
    Check(!fs::exists(folder / "list"), "list file left behind", round);
    for (const std::wstring& p : got.paths) Check(p.find(L'\0') == std::wstring::npos, "path with a NUL", round);

    const std::wstring name = RandomWord(rng);
    // The alphabet holds dots and both slashes, so a name may try to climb out of the folder. The
    // result does not matter, only that keep survives.
    ReadListFile(win32::DecodeUtf8(folder.string()) + L"/", name);
    // Resolves to root/temp/../outside/keep, a file that really exists, so a delete that followed
    // the path would be noticed.
    DeleteListFile(win32::DecodeUtf8(folder.string()) + L"/", L"../" + outside.filename().wstring() + L"/keep");
    Check(fs::exists(outside / "keep"), "a file outside the folder was deleted", round);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, and 0 rounds runs nothing and exits with 0.
    const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    const unsigned rounds = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1000;
    // A writable array, because mkdtemp replaces the X characters in place.
    char base[] = "/tmp/handoff-fuzz-XXXXXX";
    // Exit code 2 marks a failed setup, apart from 1 for broken invariants.
    if (::mkdtemp(base) == nullptr) return 2;
    const fs::path root(base);
    const fs::path folder = root / "temp", outside = root / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    // Written once and never restored, so its loss would fail every later round too.
    std::ofstream(outside / "keep") << "x";
    std::mt19937 rng(seed);
    // The limit is tested between rounds, so the final count can pass 20.
    for (unsigned round = 0; round < rounds && g_failures < 20; ++round) {
        FuzzAssembler(rng, round);
        FuzzListFile(rng, round, folder, outside);
    }
    // Removed after failures as well; the printed seed is what remains for repeating them.
    fs::remove_all(root);
    std::printf("%u rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    return g_failures == 0 ? 0 : 1;
}
