// mediaprober: answers MediaInfo's questions about media files, one after another, over its
// standard input and output (MediaProberProtocol.h).
//
// Usage: mediaprober PARENT MEMORY LIBRARY. The library is opened at run time by its soname, as
// the program would open it; without it every answer is empty. MediaInfo allocates and loops by
// the sizes and counts a header states, so this process caps its own address space at what it
// holds once the library is loaded plus MEMORY: an allocation past it ends this process without
// the question's answer (its driver starts another), whether or not MediaInfo would have caught
// the failure and gone on with what it had. Exit status:
// 0 when the input ended, 2 on bad arguments or no record channel, 3 when the driver stopped
// reading, 4 when the driver was gone before this process could tie its end to the driver's,
// 5 on a garbled question, 6 when a question ran out of memory.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "MediaProberProtocol.h"
#include "WorkerChannel.h"

// Every C++ allocation of the process, the library's included, comes here: one the cap refuses
// ends the process at once.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    _exit(6);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    _exit(6);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// libmediainfo's C interface, wide form.
using NewFn = void* (*)();
using OpenFn = size_t (*)(void*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int streamKind, size_t streamNumber, const wchar_t* parameter,
                                 int infoKind, int searchKind);
using CloseFn = void (*)(void*);
using DeleteFn = void (*)(void*);

constexpr int kInfoName = 0;
constexpr int kInfoText = 1;

struct Library {
    NewFn newHandle = nullptr;
    OpenFn open = nullptr;
    GetFn get = nullptr;
    CloseFn close = nullptr;
    DeleteFn deleteHandle = nullptr;

    // Any entry point missing counts as no library at all.
    bool Load(const char* soname) {
        void* module = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return false;
        newHandle = reinterpret_cast<NewFn>(::dlsym(module, "MediaInfo_New"));
        open = reinterpret_cast<OpenFn>(::dlsym(module, "MediaInfo_Open"));
        get = reinterpret_cast<GetFn>(::dlsym(module, "MediaInfo_Get"));
        close = reinterpret_cast<CloseFn>(::dlsym(module, "MediaInfo_Close"));
        deleteHandle = reinterpret_cast<DeleteFn>(::dlsym(module, "MediaInfo_Delete"));
        if (newHandle && open && get && close && deleteHandle) return true;
        newHandle = nullptr;
        return false;
    }
    bool Loaded() const { return newHandle != nullptr; }
};

// The address space held now, in bytes; 0 when unknown.
unsigned long long AddressSpace() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool CapMemory(unsigned long long growth) {
    const unsigned long long held = AddressSpace();
    return held != 0 && workerio::CapAddressSpace(held + growth);
}

// The next question from standard input: false when the input ended; a garbled one ends us.
bool ReadQuestion(std::string& buffer, mediaprober::Question& question) {
    workerio::Record record;
    if (workerio::ReadInputRecord(buffer, record, std::string_view(&mediaprober::kQuestionRecord, 1),
                                  mediaprober::kMaxPayload)) {
        if (!mediaprober::ReadQuestion(record.payload, question)) _exit(5);
        return true;
    }
    // What is left is a garbled record where the input did not just end before a whole one.
    size_t offset = 0;
    std::string payload;
    if (mediaprober::TakeRecord(buffer, offset, mediaprober::kQuestionRecord, payload) == mediaprober::Take::kMalformed)
        _exit(5);
    return false;
}

// The file of the last question, kept open in the library: the page asks two or three questions
// about one file in a row, and reading it is most of each answer.
struct OpenFile {
    void* handle = nullptr;
    std::wstring path;
    struct stat about {};

    bool Holds(const std::wstring& wanted, const struct stat& now) const {
        return handle != nullptr && path == wanted && about.st_dev == now.st_dev && about.st_ino == now.st_ino &&
               about.st_size == now.st_size && about.st_mtim.tv_sec == now.st_mtim.tv_sec &&
               about.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
    }
    void Close(const Library& library) {
        if (handle == nullptr) return;
        library.close(handle);
        library.deleteHandle(handle);
        handle = nullptr;
    }
};

// The library opens by name: anything but a regular file (a FIFO would wait for a writer) has
// no answer.
std::wstring Answer(const Library& library, OpenFile& file, const mediaprober::Question& question) {
    if (!library.Loaded()) return std::wstring();
    const size_t size = std::wcstombs(nullptr, question.path.c_str(), 0);
    if (size == static_cast<size_t>(-1)) return std::wstring();
    std::string native(size, '\0');
    std::wcstombs(native.data(), question.path.c_str(), size + 1);
    struct stat about {};
    if (::stat(native.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return std::wstring();
    if (!file.Holds(question.path, about)) {
        file.Close(library);
        file.handle = library.newHandle();
        if (file.handle == nullptr) return std::wstring();
        file.path = question.path;
        file.about = about;
        library.open(file.handle, question.path.c_str());
    }
    const wchar_t* value =
        library.get(file.handle, question.streamKind, 0, question.parameter.c_str(), kInfoText, kInfoName);
    return value ? value : L"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    if (!workerio::TieToParent(argv[1])) return 4;
    const int channel = workerio::SetUpRecordChannel();
    if (channel < 0) return 2;
    // A runaway that crashes leaves no core behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Paths with Chinese characters open only under a UTF-8 locale.
    std::setlocale(LC_ALL, "C.UTF-8");

    Library library;
    library.Load(argv[3]);
    if (!CapMemory(std::strtoull(argv[2], nullptr, 10))) return 2;

    std::string input;
    mediaprober::Question question;
    OpenFile file;
    while (ReadQuestion(input, question)) {
        const std::wstring text = Answer(library, file, question);
        workerio::SendRecord(channel, mediaprober::kAnswerRecord, mediaprober::AnswerPayload(question.number, text));
    }
    return 0;
}
