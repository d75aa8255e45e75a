#include "MediaInfoQuery.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "BoundedChild.h"
#include "Module.h"
#include "SourceFile.h"
#include "Utf.h"

namespace {

// libmediainfo's C interface, wide form (wchar_t text on both sides).
using NewFn = void* (*)();
using OpenFn = size_t (*)(void*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int streamKind, size_t streamNumber, const wchar_t* parameter,
                                 int infoKind, int searchKind);
using CloseFn = void (*)(void*);
using DeleteFn = void (*)(void*);

constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kStreamAudio = 2;
constexpr int kInfoName = 0;
constexpr int kInfoText = 1;

struct MediaInfoLibrary {
    std::once_flag once;
    HMODULE module = nullptr;
    NewFn newHandle = nullptr;
    OpenFn open = nullptr;
    GetFn get = nullptr;
    CloseFn close = nullptr;
    DeleteFn deleteHandle = nullptr;

    bool Loaded() const { return newHandle && open && get && close && deleteHandle; }

    // Any entry point missing counts as no library at all.
    void Load() {
        module = LoadLibraryW(L"MediaInfo.dll");
        if (module == nullptr) return;
        newHandle = reinterpret_cast<NewFn>(GetProcAddress(module, "MediaInfo_New"));
        open = reinterpret_cast<OpenFn>(GetProcAddress(module, "MediaInfo_Open"));
        get = reinterpret_cast<GetFn>(GetProcAddress(module, "MediaInfo_Get"));
        close = reinterpret_cast<CloseFn>(GetProcAddress(module, "MediaInfo_Close"));
        deleteHandle = reinterpret_cast<DeleteFn>(GetProcAddress(module, "MediaInfo_Delete"));
        if (Loaded()) return;
        newHandle = nullptr;
        FreeLibrary(module);
        module = nullptr;
    }
};

std::unique_ptr<MediaInfoLibrary>& LibrarySlot() {
    static std::unique_ptr<MediaInfoLibrary> library = std::make_unique<MediaInfoLibrary>();
    return library;
}

const MediaInfoLibrary& Library() {
    MediaInfoLibrary& library = *LibrarySlot();
    std::call_once(library.once, [&library] { library.Load(); });
    return library;
}

// MediaInfo allocates and loops by the sizes and counts a header states (a compressed SWF
// stating 4 GB grew it by 170 MB/s; an MP4 edit list of 4 billion entries held it for minutes
// and gigabytes): each query runs in a child bounded in memory and time, and one that runs out
// of either has no answer.
constexpr uint64_t kQueryMemory = uint64_t(512) << 20;
constexpr std::chrono::seconds kQueryDeadline{5};

void WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        size -= size_t(n);
    }
}

// One parameter of the first stream of a kind, as text; empty without the library, and when the
// query ran out of memory or time.
std::wstring QueryParameter(const std::wstring& path, int streamKind, const wchar_t* parameter) {
    const MediaInfoLibrary& lib = Library();
    if (!lib.Loaded()) return std::wstring();
    // The library opens by name and would wait on a FIFO for a writer.
    if (win32::ClassifySource(win32::PathToNative(path)) != win32::SourceKind::kRegular) return std::wstring();
    std::string answer;
    const auto query = [&](int fd) {
        void* handle = lib.newHandle();
        if (handle == nullptr) return;
        lib.open(handle, path.c_str());
        const wchar_t* value = lib.get(handle, streamKind, 0, parameter, kInfoText, kInfoName);
        const std::wstring text = value ? value : L"";
        WriteAll(fd, text.data(), text.size() * sizeof(wchar_t));
    };
    if (!BoundedChild::Run(query, kQueryMemory, kQueryDeadline, answer)) return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(answer.data()), answer.size() / sizeof(wchar_t));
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

void ResetMediaInfoLibraryForTesting() {
    // A loaded library stays mapped (its load is never freed): the process keeps it, as it would.
    LibrarySlot() = std::make_unique<MediaInfoLibrary>();
}
