#pragma once
// Whether a row's source file opens for reading, as a list's file stream tells it. The file is
// opened only to find out, then closed: on Linux an open descriptor neither locks nor protects
// the file, and a row holding one would use up the process's limit on a long list. Opened only
// when it is a regular file, without ever blocking, and close-on-exec. Its calls are named as
// the file stream it stands in for.

#include <string>

class HeldSourceFile {
public:
    // Anything but a regular file (missing, a folder, a FIFO or device) reads as closed.
    void open(const std::wstring& path);
    bool is_open() const { return m_opened; }
    void close() { m_opened = false; }

private:
    bool m_opened = false;
};
