#include "MediaInfoQuery.h"

#include <climits>
#include <cwchar>
#include <memory>
#include <mutex>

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

// One parameter of the first stream of a kind, as text; empty without the library.
std::wstring QueryParameter(const std::wstring& path, int streamKind, const wchar_t* parameter) {
    const MediaInfoLibrary& lib = Library();
    if (!lib.Loaded()) return std::wstring();
    // The library opens by name and would wait on a FIFO for a writer.
    if (win32::ClassifySource(win32::PathToNative(path)) != win32::SourceKind::kRegular) return std::wstring();
    void* handle = lib.newHandle();
    if (handle == nullptr) return std::wstring();
    lib.open(handle, path.c_str());
    const wchar_t* value = lib.get(handle, streamKind, 0, parameter, kInfoText, kInfoName);
    std::wstring text = value ? value : L"";
    lib.close(handle);
    lib.deleteHandle(handle);
    return text;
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
