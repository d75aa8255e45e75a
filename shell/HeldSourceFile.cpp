#include "HeldSourceFile.h"

#include "SourceFile.h"
#include "Utf.h"

void HeldSourceFile::open(const std::wstring& path) {
    m_fd.Reset(win32::OpenSourceFile(win32::PathToNative(path)));
}
