#pragma once
// Opening a user's file as a source. Only regular files are opened, and never in a way that can
// block: a FIFO named like a PDF would otherwise hang its reader in open() until a writer comes,
// and a device would be read without end.

#include <ext/stdio_filebuf.h>

#include <istream>
#include <string>

namespace win32 {

enum class SourceKind {
    kRegular,  // a regular file (a link to one counts)
    kMissing,  // nothing of that name, or it cannot be looked at
    kFolder,
    kSpecial,  // FIFO, socket, character or block device
};

// What the path names, looked at with stat (links followed), nothing opened.
SourceKind ClassifySource(const std::string& path);

// Opens a regular file read-only and close-on-exec, checked with stat before and fstat after
// the open (the name may change in between), non-blocking while opening. The descriptor is
// blocking again when returned. -1 with errno on failure: ENOENT, EISDIR for a folder, and
// ENXIO for anything that is neither.
int OpenSourceFile(const std::string& path);

// A source read as a stream, opened by OpenSourceFile; it fails (operator! is true) for
// anything OpenSourceFile refuses.
class SourceStream : public std::istream {
public:
    explicit SourceStream(const std::string& path);

private:
    __gnu_cxx::stdio_filebuf<char> m_buffer;
};

}  // namespace win32
