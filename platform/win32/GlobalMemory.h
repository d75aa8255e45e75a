#pragma once
// Movable global memory blocks, the carrier of a drop's file list. A handle stands for a block
// in the HandleTable, so a stale or freed handle finds nothing instead of freed memory.

#include <cstddef>

#include "WinTypes.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// A block of `bytes` (always zeroed here); null when `bytes` is 0.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's memory, one lock more; null for a handle that names no block.
void* GlobalLock(HGLOBAL hMem);
// One lock less. TRUE while locks remain; FALSE when this was the last (last error
// ERROR_SUCCESS) or the block was not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes; 0 for a handle that names no block.
size_t GlobalSize(HGLOBAL hMem);
// Null when freed; the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL hMem);
