// Ghostscript reports a failed write only as "ioerror"; whether the disk was full is lost with
// errno. The worker's own definitions of the stdio calls libgs writes files with take the
// library's calls (an executable's symbols come first), pass them on to the C library and keep
// the errno of the first one that found no room. Nothing else in the worker writes with stdio.

#include "WriteFailures.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

namespace {

int g_firstFullDiskErrno = 0;

void Note(int err) {
    if (g_firstFullDiskErrno == 0 && (err == ENOSPC || err == EDQUOT || err == EFBIG)) g_firstFullDiskErrno = err;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

int FirstFullDiskErrno() { return g_firstFullDiskErrno; }

extern "C" {

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static const auto next = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    const size_t written = next(data, size, count, stream);
    if (written < count) Note(errno);
    return written;
}

int fputc(int c, FILE* stream) {
    static const auto next = Next<int (*)(int, FILE*)>("fputc");
    const int put = next(c, stream);
    if (put == EOF) Note(errno);
    return put;
}

int fputs(const char* text, FILE* stream) {
    static const auto next = Next<int (*)(const char*, FILE*)>("fputs");
    const int put = next(text, stream);
    if (put == EOF) Note(errno);
    return put;
}

int fflush(FILE* stream) {
    static const auto next = Next<int (*)(FILE*)>("fflush");
    const int flushed = next(stream);
    if (flushed == EOF) Note(errno);
    return flushed;
}

int fclose(FILE* stream) {
    static const auto next = Next<int (*)(FILE*)>("fclose");
    const int closed = next(stream);
    if (closed == EOF) Note(errno);
    return closed;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t written = next(fd, data, size, offset);
    if (written < 0) Note(errno);
    return written;
}

}  // extern "C"
