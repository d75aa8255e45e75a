/*
 * Tests a path by opening it; the descriptor closes on return, leaving a flag.
 */
#include "HeldSourceFile.h"

#include "ScopedFd.h"
#include "SourceFile.h"
#include "Utf.h"

void HeldSourceFile::open(const std::wstring& path) {
    const win32::ScopedFd fd(win32::OpenSourceFile(win32::PathToNative(path)));
    m_opened = fd.valid();
}
