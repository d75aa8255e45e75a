#include "MemoryWatch.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "PdfWorkerProtocol.h"
#include "PictureBound.h"

// glibc's own allocator: the calls below hand every request on to it and only look at failures.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<int> g_channel{-1};

}  // namespace

namespace memorywatch {

void Report(int channel) { g_channel = channel; }

}  // namespace memorywatch

// An executable's symbols come first: every library's allocations pass here. A sanitizer's
// runtime stands in for the same entry points, and its build goes without the watch.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
namespace {

std::atomic<bool> g_ranOut{false};
std::atomic<bool> g_toldRefused{false};

// Allocates nothing and takes no lock: it runs inside an allocation.
void Tell(std::atomic<bool>& told, char type) {
    if (told.exchange(true)) return;
    const int channel = g_channel.load();
    if (channel < 0) return;
    const char record[workerio::kHeaderSize] = {type, 0, 0, 0, 0};
    const int saved = errno;
    // Five bytes go down a pipe whole; a parent that stopped reading learns nothing from a retry.
    [[maybe_unused]] const ssize_t put = ::write(channel, record, sizeof record);
    errno = saved;
}

// A block larger than the picture being drawn can need is not made: the page is refused, and
// its driver is told at once, as a library may end the process on the failure.
bool Refused(size_t size) {
    if (picturebound::AllocationFits(size)) return false;
    Tell(g_toldRefused, pdfworker::kRefusedRecord);
    errno = ENOMEM;
    return true;
}

void* Watched(void* block, size_t size) {
    if (!block && size > 0) Tell(g_ranOut, pdfworker::kMemoryRecord);
    return block;
}

// count x size, or SIZE_MAX when that overflows.
size_t Product(size_t count, size_t size) {
    size_t bytes = 0;
    return __builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return Refused(size) ? nullptr : Watched(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) {
    const size_t bytes = Product(count, size);
    return Refused(bytes) ? nullptr : Watched(__libc_calloc(count, size), bytes);
}

void* realloc(void* block, size_t size) { return Refused(size) ? nullptr : Watched(__libc_realloc(block, size), size); }

void* memalign(size_t alignment, size_t size) {
    return Refused(size) ? nullptr : Watched(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* made = memalign(alignment, size);
    if (!made && size > 0) return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"
#endif
