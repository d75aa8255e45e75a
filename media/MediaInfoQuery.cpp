#include "MediaInfoQuery.h"

#include <climits>
#include <cwchar>
#include <string>

#include "MediaInfoProber.h"
#include "SourceFile.h"
#include "Utf.h"

namespace {

constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kStreamAudio = 2;

// One parameter of the first stream of a kind, as text; empty without the library, and when the
// question ran out of memory or time.
std::wstring QueryParameter(const std::wstring& path, int streamKind, const wchar_t* parameter) {
    // The library opens by name and would wait on a FIFO for a writer (the prober looks again).
    if (win32::ClassifySource(win32::PathToNative(path)) != win32::SourceKind::kRegular) return std::wstring();
    return MediaInfoProber::Shared().Ask(streamKind, parameter, path);
}

double LeadingNumber(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

}  // namespace

double ParseClockDuration(const std::wstring& text) {
    std::wstring rest = text;
    double hours = 0.0;
    double minutes = 0.0;
    size_t colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        hours = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
        colon = rest.find(L':');
        if (colon != std::wstring::npos) {
            minutes = LeadingNumber(rest.substr(0, colon));
            rest.erase(0, colon + 1);
        }
    }
    return hours * 3600.0 + minutes * 60.0 + LeadingNumber(rest);
}

double QueryMediaInfoDuration(const std::wstring& path) {
    return ParseClockDuration(QueryParameter(path, kStreamGeneral, L"Duration/String3"));
}

double QueryMediaInfoAudioBitRate(const std::wstring& path) {
    const std::wstring text = QueryParameter(path, kStreamAudio, L"BitRate");
    return static_cast<double>(std::wcstoll(text.c_str(), nullptr, 10)) / 1000.0;
}

int QueryMediaInfoVideoBitRate(const std::wstring& path) {
    const std::wstring text = QueryParameter(path, kStreamVideo, L"BitRate");
    // Kept in 32 bits, as the C library's wide-to-int reading saturates.
    long long bitsPerSecond = std::wcstoll(text.c_str(), nullptr, 10);
    if (bitsPerSecond > INT_MAX) bitsPerSecond = INT_MAX;
    if (bitsPerSecond < INT_MIN) bitsPerSecond = INT_MIN;
    return static_cast<int>(bitsPerSecond) / 1000;
}

void ResetMediaInfoLibraryForTesting() { MediaInfoProber::Shared().Stop(); }
